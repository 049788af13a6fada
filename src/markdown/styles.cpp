/*
 * Holds the two fixed sets of styles for rendered Markdown and guesses from the environment which
 * one suits the terminal. Renderer::New picks a set once and the renderer keeps only a pointer to
 * it, so both sets are function-local statics that outlive every call. Colours are written as
 * palette numbers.
 */
#include "markdown/styles.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace tolva::markdown {

// Built on the first call and the same object from then on. Renderer::Dark() compares its pointer
// with this address, so handing out copies would break that test.
const MarkdownStyles& DarkStyles() {
  static const MarkdownStyles s = {
      .Text = Style().Foreground("252"),
      .Heading1 = Style().Bold(true).Foreground("228").Background("63"),
      .Heading = Style().Bold(true).Foreground("39"),
      .Emphasis = Style().Italic(true),
      .Strong = Style().Bold(true),
      .Strikethrough = Style().Strikethrough(true),
      .Code = Style().Foreground("203").Background("236"),
      .CodeBlock = Style().Foreground("250"),
      .Link = Style().Foreground("30").Underline(true),
      .LinkURL = Style().Foreground("35"),
      .QuoteBar = Style().Foreground("240"),
      .Quote = Style().Foreground("245").Italic(true),
      .Rule = Style().Foreground("240"),
      .ListMarker = Style().Foreground("246"),
      .TaskDone = Style().Foreground("42"),
      .TaskTodo = Style().Foreground("246"),
      .TableBorder = Style().Foreground("240"),
      .TableHeader = Style().Bold(true),
  };
  return s;
}

// The initializers follow the order of the fields in MarkdownStyles, as C++ demands; a field left
// out here would quietly get a default Style.
const MarkdownStyles& LightStyles() {
  static const MarkdownStyles s = {
      .Text = Style().Foreground("234"),
      .Heading1 = Style().Bold(true).Foreground("228").Background("63"),
      .Heading = Style().Bold(true).Foreground("27"),
      .Emphasis = Style().Italic(true),
      .Strong = Style().Bold(true),
      .Strikethrough = Style().Strikethrough(true),
      .Code = Style().Foreground("203").Background("254"),
      .CodeBlock = Style().Foreground("238"),
      .Link = Style().Foreground("36").Underline(true),
      .LinkURL = Style().Foreground("30"),
      .QuoteBar = Style().Foreground("250"),
      .Quote = Style().Foreground("243").Italic(true),
      .Rule = Style().Foreground("249"),
      .ListMarker = Style().Foreground("242"),
      .TaskDone = Style().Foreground("28"),
      .TaskTodo = Style().Foreground("242"),
      .TableBorder = Style().Foreground("249"),
      .TableHeader = Style().Bold(true),
  };
  return s;
}

Background DetectBackground(const styling::EnvLookup& env) {
  std::optional<std::string> value = env("COLORFGBG");
  if (!value || value->empty()) return Background::Dark;
  // A value without ';' is taken whole. The view points into `value`, which has to stay alive
  // until the number is parsed.
  std::string_view last(*value);
  if (auto semi = last.rfind(';'); semi != std::string_view::npos) last = last.substr(semi + 1);
  int colour = -1;
  auto [end, err] = std::from_chars(last.data(), last.data() + last.size(), colour);
  // The whole field must be a number: "default" fails at once, "7x" stops before the end, and both
  // count as dark.
  if (err != std::errc() || end != last.data() + last.size()) return Background::Dark;
  // Of the sixteen standard colours, white and the bright ones other than bright black are light.
  bool light = colour == 7 || (colour >= 9 && colour <= 15);
  return light ? Background::Light : Background::Dark;
}

// A null from getenv becomes nullopt, because a std::string must not be built from null.
Background DetectBackground() {
  return DetectBackground([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

}  // namespace tolva::markdown

/*
 * Checks which parts of two versions of a line are marked as changed. Show turns the result of
 * DiffWords into text with brackets around each span, so that a case compares plain strings. No
 * result at all, printed as "whole", differs from a result without spans: the latter still prints
 * both lines, unmarked, as for two equal lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "tui/viewer/word_diff.h"

namespace tolva::tui {
namespace {

// The changed parts, marked [old] and {new}, or "whole" when the lines are shown whole.
std::string Show(std::string_view a, std::string_view b) {
  auto changes = DiffWords(a, b);
  if (!changes) return "whole";
  auto mark = [](std::string_view line, const std::vector<ChangedSpan>& spans, char open, char close) {
    std::string out;
    size_t at = 0;
    for (const ChangedSpan& s : spans) {
      // Begin and End are byte offsets, End exclusive. Spans have to come in order and without
      // overlap: at is unsigned, so a Begin before it would wrap the length.
      out += std::string(line.substr(at, s.Begin - at)) + open + std::string(line.substr(s.Begin, s.End - s.Begin)) + close;
      at = s.End;
    }
    return out + std::string(line.substr(at));
  };
  return mark(a, changes->Old, '[', ']') + " | " + mark(b, changes->New, '{', '}');
}

TEST(DiffWords, MarksWhatChanged) {
  struct Case {
    const char* old;
    const char* now;
    const char* want;
  } cases[] = {
      {"int total = count + 1;", "int total = count + 2;", "int total = count + [1]; | int total = count + {2};"},
      {"return a;", "return a;", "return a; | return a;"},
      {"foo(bar, baz);", "foo(bar, qux, baz);", "foo(bar, baz); | foo(bar, {qux,} baz);"},
      {"let old name = 1", "let new title = 1", "let [old name] = 1 | let {new title} = 1"},
      {"  indented();", "    indented();", "  indented(); |     indented();"},
      {"café = 1", "thé = 1", "[café] = 1 | {thé} = 1"},
      {"", "added text", "whole"},
      {"completely different words here", "nothing in common at all", "whole"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.old, c.now), c.want) << c.old;
}

TEST(DiffWords, LongLinesAreShownWhole) {
  std::string line(kWordDiffMaxColumns - 10, 'a');
  EXPECT_EQ(Show(line + " x", line + " y"), line + " [x] | " + line + " {y}");
  std::string wide = std::string(kWordDiffMaxColumns, 'a');
  EXPECT_EQ(Show(wide + " x", wide + " y"), "whole");
  // Wide characters count twice: 300 of them are 600 columns in 900 bytes.
  std::string cjk;
  // With the suffix each line is 602 columns wide, so this case needs kWordDiffMaxColumns to stay
  // below that.
  for (int i = 0; i < 300; ++i) cjk += "日";
  EXPECT_EQ(Show(cjk + " x", cjk + " y"), "whole");
}

}  // namespace
}  // namespace tolva::tui

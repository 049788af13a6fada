// Markdown from the agent, rendered at a few widths in colour. No line may be wider than the
// width (the terminal would wrap it and break the layout), the text must stay whole UTF-8
// characters, and only the renderer's own colours may reach the terminal.
#include <fmt/format.h>

#include "fuzz/fuzz_target.h"
#include "fuzz/text_checks.h"
#include "markdown/renderer.h"

namespace {

using namespace tolva;

const markdown::Renderer& RendererFor(int width) {
  auto make = [](int w) {
    return *markdown::Renderer::New({.Style = markdown::StyleChoice::Dark,
                                     .WordWrap = w,
                                     .Profile = styling::Profile::TrueColor,
                                     .Env = [](const char*) { return std::optional<std::string>(); }});
  };
  static const markdown::Renderer narrow = make(12), medium = make(40), wide = make(80);
  return width == 12 ? narrow : width == 40 ? medium : wide;
}

}  // namespace

TOLVA_FUZZ_TARGET(markdown) {
  std::string_view text = fuzz::AsText(data, size);
  for (int width : {12, 40, 80}) {
    auto out = RendererFor(width).Render(text);
    if (!out) continue;
    std::string problem = fuzz::Utf8Problem(*out);
    if (problem.empty()) problem = fuzz::TerminalProblem(*out, false);
    if (problem.empty()) problem = fuzz::WidthProblem(*out, width);
    FUZZ_CHECK_MSG(problem.empty(), fmt::format("{} (input {})", problem, fuzz::Quote(text)));
  }
  return 0;
}

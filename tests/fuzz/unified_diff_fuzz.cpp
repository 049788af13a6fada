// Patches from the service: parsed into files, hunks and numbered lines, then drawn side by side
// at a wide and a narrow width, and in the side-by-side viewer. Every parsed line is one line of
// the patch, and what is drawn is whole UTF-8 characters (a cut to a column never splits one)
// with no escape or control character of the patch's own.
#include <fmt/format.h>

#include <algorithm>

#include "fuzz/fuzz_target.h"
#include "fuzz/text_checks.h"
#include "theme/theme.h"
#include "tui/diff_parse.h"
#include "tui/diff_view.h"

namespace {

using namespace tolva;

void CheckDrawn(std::string_view what, const std::string& drawn, bool utf8_input, std::string_view patch) {
  std::string problem = utf8_input ? fuzz::Utf8Problem(drawn) : std::string();
  if (problem.empty()) problem = fuzz::TerminalProblem(drawn, false);
  FUZZ_CHECK_MSG(problem.empty(), fmt::format("{}: {} (patch {})", what, problem, fuzz::Quote(patch)));
}

}  // namespace

TOLVA_FUZZ_TARGET(unified_diff) {
  fuzz::DrawInTrueColour();
  std::string_view patch = fuzz::AsText(data, size);
  tui::ParsedDiff diff = tui::ParseUnifiedDiff(patch);

  size_t lines = static_cast<size_t>(std::count(patch.begin(), patch.end(), '\n')) + 1, parsed = 0;
  for (const auto& file : diff.Files) {
    FUZZ_CHECK(file.OldName.find('\n') == std::string::npos && file.NewName.find('\n') == std::string::npos);
    for (const auto& hunk : file.Hunks) {
      FUZZ_CHECK(hunk.Header.starts_with("@@") && hunk.Header.find('\n') == std::string::npos);
      for (const auto& line : hunk.Lines) FUZZ_CHECK(line.Content.find('\n') == std::string::npos);
      parsed += hunk.Lines.size() + 1;
    }
    ++parsed;
  }
  FUZZ_CHECK_MSG(parsed <= lines, fmt::format("{} parsed lines from {} lines", parsed, lines));

  bool utf8 = fuzz::Utf8Problem(patch).empty();
  tui::SharedAttr attr;
  attr.Height = 12;  // the viewer draws only what is in sight, and drawing is most of the cost
  attr.Theme = theme::DarkTheme();
  for (int width : {40, 120}) {
    attr.Width = width;
    CheckDrawn("side by side", tui::renderSideBySideDiff(diff, attr), utf8, patch);
  }
  attr.Width = 80;
  tui::sideBySideDiffView view("patch", std::string(patch), attr);
  CheckDrawn("viewer", view.View(), utf8, patch);
  return 0;
}

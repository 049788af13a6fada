// Patches from the service: parsed into files, hunks and numbered lines, laid out in rows (one
// row a line on each side, either layout), then drawn whole by the side-by-side viewer at a
// narrow and a wide width, every file and every row of it. Every parsed line is one line of the
// patch, and what is drawn is whole UTF-8 characters (a cut to a column never splits one) with
// no escape or control character of the patch's own.
#include <fmt/format.h>

#include <algorithm>

#include "fuzz/fuzz_target.h"
#include "fuzz/text_checks.h"
#include "term/key.h"
#include "theme/theme.h"
#include "tui/viewer/diff_parse.h"
#include "tui/viewer/rows.h"
#include "tui/viewer/viewer.h"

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

  // Each side of each hunk shows every one of its lines once, in order, in either layout.
  for (const auto& file : diff.Files) {
    for (bool aligned : {false, true}) {
      tui::DiffRows rows = tui::FileRows(file, aligned);
      std::vector<std::vector<int32_t>> left(file.Hunks.size()), right(file.Hunks.size());
      for (const tui::DiffRow& row : rows.rows) {
        if (row.kind != tui::DiffRow::Line && row.kind != tui::DiffRow::Pair) continue;
        const auto& lines = file.Hunks.at(static_cast<size_t>(row.hunk)).Lines;
        if (row.kind == tui::DiffRow::Pair) {
          if (row.a >= 0) left[static_cast<size_t>(row.hunk)].push_back(row.a);
          if (row.b >= 0) right[static_cast<size_t>(row.hunk)].push_back(row.b);
          continue;
        }
        tui::DiffLineType type = lines.at(static_cast<size_t>(row.a)).Type;
        if (type != tui::DiffLineAdded) left[static_cast<size_t>(row.hunk)].push_back(row.a);
        if (type != tui::DiffLineDeleted) right[static_cast<size_t>(row.hunk)].push_back(row.a);
      }
      for (size_t h = 0; h < file.Hunks.size(); ++h) {
        std::vector<int32_t> wantLeft, wantRight;
        const auto& lines = file.Hunks[h].Lines;
        for (size_t i = 0; i < lines.size(); ++i) {
          if (lines[i].Type != tui::DiffLineAdded) wantLeft.push_back(static_cast<int32_t>(i));
          if (lines[i].Type != tui::DiffLineDeleted) wantRight.push_back(static_cast<int32_t>(i));
        }
        FUZZ_CHECK_MSG(left[h] == wantLeft && right[h] == wantRight,
                       fmt::format("hunk {} laid out with lines missing or repeated (patch {})", h, fuzz::Quote(patch)));
      }
      FUZZ_CHECK(rows.hunkRows.size() == file.Hunks.size());
    }
  }

  bool utf8 = fuzz::Utf8Problem(patch).empty();
  tui::SharedAttr attr;
  attr.Height = 12;  // the viewer draws only what is in sight, and drawing is most of the cost
  attr.Theme = theme::DarkTheme();
  for (int width : {75, 155}) {  // diff panels 40 and 120 cells wide
    attr.Width = width;
    tui::sideBySideDiffView view("patch", std::string(patch), attr);
    view.Update(term::NamedKey("l"));
    // Every file, paged through to its last row.
    for (size_t file = 0; file == 0 || file < diff.Files.size(); ++file) {
      if (file > 0) view.Update(term::NamedKey("]"));
      for (int top = -1; top != view.yOffset();) {
        top = view.yOffset();
        CheckDrawn("viewer", view.View(), utf8, patch);
        view.Update(term::NamedKey("pgdown"));
      }
    }
  }
  return 0;
}

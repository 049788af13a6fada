// The side-by-side viewer's rows with syntax colours on: the input's first byte picks a language
// by file name, the rest are the lines of one hunk (a line that starts with none of " ", "-",
// "+" is a context line), with the hunk's counts made to fit. Every row of both layouts is
// drawn at a narrow and a wide width, scrolled sideways too. What is drawn is whole UTF-8
// characters with no escape or control character of the patch's own and no line wider than the
// window. Meant to run with -timeout=2: colouring a long line must never take the frame long.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/text_checks.h"
#include "term/key.h"
#include "theme/theme.h"
#include "tui/viewer/viewer.h"

namespace {

using namespace tolva;

constexpr std::array<const char*, 8> kNames = {"main.c", "lib.cpp", "run.py", "app.js", "build.sh", "page.html",
                                               "query.sql", "notes.txt"};

// The patch of one file whose hunk holds `body`'s lines.
std::string HunkPatch(std::string_view name, std::string_view body) {
  std::string lines;
  int oldCount = 0, newCount = 0;
  for (size_t start = 0; start < body.size();) {
    size_t nl = body.find('\n', start);
    std::string_view line = body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? body.size() : nl + 1;
    char marker = line.empty() ? ' ' : line[0];
    if (marker != '-' && marker != '+' && marker != ' ') {
      marker = ' ';
      lines += ' ';
    } else if (line.empty()) {
      lines += ' ';
    }
    lines.append(line);
    lines += '\n';
    oldCount += marker != '+';
    newCount += marker != '-';
  }
  return fmt::format("--- a/{0}\n+++ b/{0}\n@@ -1,{1} +1,{2} @@\n{3}", name, oldCount, newCount, lines);
}

void CheckDrawn(const std::string& drawn, int width, bool utf8, std::string_view patch) {
  std::string problem = utf8 ? fuzz::Utf8Problem(drawn) : std::string();
  if (problem.empty()) problem = fuzz::TerminalProblem(drawn, false);
  if (problem.empty()) problem = fuzz::WidthProblem(drawn, width);
  FUZZ_CHECK_MSG(problem.empty(), fmt::format("{} (patch {})", problem, fuzz::Quote(patch)));
}

}  // namespace

TOLVA_FUZZ_TARGET(diff_syntax) {
  if (size == 0) return 0;
  fuzz::DrawInTrueColour();
  std::string patch = HunkPatch(kNames[data[0] % kNames.size()], fuzz::AsText(data + 1, size - 1));
  bool utf8 = fuzz::Utf8Problem(patch).empty();

  tui::SharedAttr attr;
  attr.Height = 12;  // only the rows in sight are drawn
  attr.Theme = theme::DarkTheme();
  for (int width : {60, 200}) {
    attr.Width = width;
    tui::sideBySideDiffView view("patch", patch, attr, tui::DiffViewOptions{.Words = true, .Syntax = true});
    FUZZ_CHECK(view.parsedDiff().Files.size() == 1);
    view.Update(term::NamedKey("l"));
    for (bool aligned : {false, true}) {
      if (aligned) view.Update(term::NamedKey("a"));
      view.Update(term::NamedKey("g"));
      for (int top = -1; top != view.yOffset();) {
        top = view.yOffset();
        CheckDrawn(view.View(), width, utf8, patch);
        view.Update(term::NamedKey("pgdown"));
      }
    }
    // Sideways, the colours are cut with the text.
    view.Update(term::NamedKey("g"));
    for (int i = 0; i < 3; ++i) view.Update(term::NamedKey("shift+right"));
    CheckDrawn(view.View(), width, utf8, patch);
  }
  return 0;
}

// The interface's main screens on large inputs. Compare within one run:
// - a keystroke in the session table (filter and redraw) at 100, 1,000 and 10,000 sessions: the
//   cost should grow slowly with the sessions (aim: 2 ms at 10,000);
// - the first frame of the side-by-side viewer for patches of 1,000 and 100,000 lines: the cost
//   should follow the visible lines, not the patch (aim: 100 ms at 100,000).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "styling/profile.h"
#include "term/key.h"
#include "tui/viewer/viewer.h"
#include "tui/task_table_view.h"

namespace {

using namespace tolva;

tui::SharedAttr Attr() {
  tui::SharedAttr a;
  a.Width = 180;
  a.Height = 50;
  a.Theme = theme::DarkTheme();
  return a;
}

std::vector<tui::taskTableRow> Sessions(int n) {
  static const char* const kWords[] = {"fix", "login", "parser", "add", "tests", "cache", "refactor", "docs", "speed"};
  std::vector<tui::taskTableRow> rows;
  for (int i = 0; i < n; ++i) {
    flow::Task t;
    t.ID = std::to_string(1000000 + i);
    t.Description = std::string(kWords[i % 9]) + " the " + kWords[(i / 9) % 9] + " of module " + std::to_string(i);
    t.Title = t.Description;
    t.SourceID = "github/acme/repo" + std::to_string(i % 7);
    t.TaskStatus = flow::TaskStatus{"COMPLETED"};
    t.UpdatedAt = flow::Time(std::chrono::seconds(1765000000 + i));
    rows.push_back(tui::NewTaskTableRow(t));
  }
  return rows;
}

// One key typed into the search box (alternately a letter and backspace, so the filter keeps
// changing), then the frame drawn.
void BM_SessionTableKeystroke(benchmark::State& state) {
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  tui::SharedAttr attr = Attr();
  tui::slashCmdsView palette(attr, false);
  auto view = tui::NewTaskTableView(&palette, attr);
  view.setRows(Sessions(static_cast<int>(state.range(0))));
  view.Update(term::RuneKey("f"));
  bool type = false;
  for (auto _ : state) {
    view.Update(type ? term::RuneKey("i") : term::NamedKey("backspace"));
    type = !type;
    benchmark::DoNotOptimize(view.View());
  }
}
BENCHMARK(BM_SessionTableKeystroke)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::string Patch(int lines) {
  std::string out = "--- a/big.txt\n+++ b/big.txt\n@@ -1," + std::to_string(lines) + " +1," + std::to_string(lines) + " @@\n";
  for (int i = 0; i < lines; ++i) {
    out += (i % 3 == 0 ? "+" : i % 3 == 1 ? "-" : " ");
    out += "line " + std::to_string(i) + " of a rather ordinary file, with some text in it\n";
  }
  return out;
}

void BM_SideBySideFirstFrame(benchmark::State& state) {
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  tui::SharedAttr attr = Attr();
  std::string patch = Patch(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto v = tui::NewSideBySideDiffView("Remote Changes", patch, attr);
    benchmark::DoNotOptimize(v.View());
  }
}
BENCHMARK(BM_SideBySideFirstFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

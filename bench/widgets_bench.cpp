// Widgets on large inputs: fuzzy filtering a list of 10,000 items as each key is typed, and
// drawing a table whose rows are mostly out of sight (the cost should not follow the row
// count: compare the three sizes).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "styling/profile.h"
#include "widgets/fuzzy.h"
#include "widgets/list.h"
#include "widgets/table.h"

namespace {

using namespace tolva;

struct PathItem : widgets::ListItem {
  explicit PathItem(std::string p) : path(std::move(p)) {}
  std::string FilterValue() const override { return path; }
  std::string path;
};

struct LineDelegate : widgets::ItemDelegate {
  int Height() const override { return 1; }
  int Spacing() const override { return 0; }
  term::Cmd Update(const term::Msg&, widgets::List&) override { return nullptr; }
  void Render(std::string& out, const widgets::List&, int, const widgets::ListItem& item) const override {
    out += item.FilterValue();
  }
};

std::vector<std::string> Paths(int n) {
  static const char* const kWords[] = {"src", "widgets", "table", "render", "session", "client", "flow",
                                       "update", "config", "parser", "test", "util", "main", "view"};
  std::mt19937 rng(7);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string p;
    int parts = 2 + static_cast<int>(rng() % 4);
    for (int k = 0; k < parts; ++k) p += std::string(k ? "/" : "") + kWords[rng() % std::size(kWords)];
    out.push_back(p + "_" + std::to_string(i) + ".cpp");
  }
  return out;
}

// One keystroke: the filter text grows by one character and the list filters and ranks all
// 10,000 items again. The range argument is the length of the typed text.
void BM_ListFilterKeystroke(benchmark::State& state) {
  std::vector<widgets::ListItemPtr> items;
  for (auto& p : Paths(10000)) items.push_back(std::make_shared<PathItem>(std::move(p)));
  widgets::List list(items, std::make_shared<LineDelegate>(), 100, 30);
  const std::string typed = std::string("srcwidrenview").substr(0, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    list.SetFilterText(typed);
    benchmark::DoNotOptimize(list.VisibleCount());
  }
  state.counters["matches"] = list.VisibleCount();
}
BENCHMARK(BM_ListFilterKeystroke)->Arg(1)->Arg(3)->Arg(6)->Arg(13)->Unit(benchmark::kMicrosecond);

// The matcher alone over the same texts, without the list around it.
void BM_FuzzyFind(benchmark::State& state) {
  std::vector<std::string> paths = Paths(10000);
  std::vector<std::string_view> views(paths.begin(), paths.end());
  for (auto _ : state) benchmark::DoNotOptimize(widgets::FuzzyFind("srcwid", views));
}
BENCHMARK(BM_FuzzyFind)->Unit(benchmark::kMicrosecond);

// One frame of a 5-column table 30 lines high, cursor in the middle, with the range argument
// as the number of rows.
void BM_TableView(benchmark::State& state) {
  styling::SetDefaultProfile(styling::Profile::TrueColor);
  int n = static_cast<int>(state.range(0));
  std::vector<widgets::Row> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows.push_back({std::to_string(i), "Fix the flaky login test in the session client " + std::to_string(i),
                    "owner/repo", "3h2m1s ago", "Completed"});
  }
  widgets::TableOptions opts;
  opts.Columns = {{"ID", 8}, {"Description", 50}, {"Repo", 16}, {"Last active", 14}, {"Status", 12}};
  opts.Rows = std::move(rows);
  opts.Height = 30;
  opts.Width = 120;
  opts.Focused = true;
  opts.Styles.Header = styling::Style().Bold(true).Border(styling::RoundedBorder()).BorderForeground("240");
  opts.Styles.Selected = styling::Style().Foreground("229").Background("57").Bold(false);
  widgets::Table table(std::move(opts));
  table.SetCursor(n / 2);
  for (auto _ : state) benchmark::DoNotOptimize(table.View());
}
BENCHMARK(BM_TableView)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

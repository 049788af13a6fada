// One frame of a 200x50 view full of styled text: building the view with styles and joins,
// and diffing it against the frame on screen. Also the bytes sent when one line of the 50
// changes against a full redraw, which should be in proportion to what changed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "styling/join.h"
#include "styling/style.h"
#include "term/frame_writer.h"

namespace {

using namespace tolva;

constexpr int kWidth = 200;
constexpr int kHeight = 50;

const std::vector<styling::Style>& Styles() {
  static const std::vector<styling::Style> styles = {
      styling::Style().Foreground("#fbfcd4"),
      styling::Style().Foreground("#f531ca").Bold(true),
      styling::Style().Foreground("240").Background("#1E1E1E"),
      styling::Style().Foreground("#09bd12"),
      styling::Style().Foreground("#CCCCCC").Background("#2D1B1B").Padding(0, 1),
  };
  return styles;
}

// 50 lines, each five styled cells of 40 columns; `version` changes the text of one line.
std::string BuildView(int version) {
  const auto& styles = Styles();
  std::vector<std::string> lines;
  lines.reserve(kHeight);
  for (int row = 0; row < kHeight; ++row) {
    std::vector<std::string> cells;
    for (int col = 0; col < 5; ++col) {
      const auto& style = styles[(row + col) % styles.size()];
      int inner = 40 - style.GetHorizontalPadding();
      std::string text = "row " + std::to_string(row) + " col " + std::to_string(col);
      if (row == version % kHeight) text += " v" + std::to_string(version);
      text.resize(static_cast<size_t>(inner), '.');
      cells.push_back(style.Render(text, styling::Profile::TrueColor));
    }
    lines.push_back(styling::JoinHorizontal(styling::Top, cells[0], cells[1], cells[2], cells[3], cells[4]));
  }
  std::vector<std::string_view> views(lines.begin(), lines.end());
  return styling::JoinVertical(styling::Left, views);
}

// Build the view and diff it: what one frame costs when one line changed.
void BM_FrameRenderAndDiff(benchmark::State& state) {
  term::FrameWriter writer;
  writer.Resize(kWidth, kHeight);
  std::string out;
  writer.Render(BuildView(0), {}, out);
  int version = 1;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    writer.Render(BuildView(version++), {}, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}
BENCHMARK(BM_FrameRenderAndDiff)->Unit(benchmark::kMicrosecond);

// Only the view building, for comparison.
void BM_BuildView(benchmark::State& state) {
  int version = 0;
  for (auto _ : state) benchmark::DoNotOptimize(BuildView(version++));
}
BENCHMARK(BM_BuildView)->Unit(benchmark::kMicrosecond);

// Only the diff of two prepared frames that differ in one line, and in all lines.
void BM_DiffOnly(benchmark::State& state) {
  bool full = state.range(0) == 1;
  std::vector<std::string> frames = {BuildView(0), BuildView(1)};
  term::FrameWriter writer;
  writer.Resize(kWidth, kHeight);
  std::string out;
  writer.Render(frames[0], {}, out);
  size_t bytes = 0, i = 1;
  for (auto _ : state) {
    out.clear();
    if (full) writer.Invalidate();
    writer.Render(frames[i++ % 2], {}, out);
    bytes += out.size();
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
  state.SetLabel(full ? "every line redrawn" : "one line changed");
}
BENCHMARK(BM_DiffOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

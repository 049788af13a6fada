// The side-by-side viewer on large patches: the first frame (parse, lay out, draw) and one line
// of scrolling, for patches of 1,000 to 100,000 lines, with changed words, aligned rows and syntax
// colours on where the viewer has them; the first frame with the default settings (syntax
// colours off); the first frame with syntax colours on for a patch with one 40 kB line (a
// minified file); and the memory the viewer holds per byte of patch. The scroll time
// should not follow the patch size: compare the sizes. Built from this file alone, it measures
// any version of the viewer with the same entry points (bench/diff_view.sh runs two side by
// side).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <random>
#include <string>

#include "styling/profile.h"
#include "term/key.h"
// The reference build of bench/diff_view.sh may predate the viewer's folder.
#if __has_include("tui/viewer/viewer.h")
#include "tui/viewer/viewer.h"
#else
#include "tui/diff_view.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace tolva;

// Bytes in use on the heap (the sanitizer's allocator, when there is one, keeps its own count).
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// One file of `lines` diff lines in hunks of 40: context, then runs of edited lines whose words
// partly change, the way a refactoring reads.
std::string Patch(int lines) {
  static const char* const kWords[] = {"value", "count", "total", "render", "session", "client", "result",
                                       "update", "config", "parser", "index", "buffer", "width", "height"};
  std::mt19937 rng(11);
  auto word = [&] { return kWords[rng() % std::size(kWords)]; };
  auto code = [&] {
    return fmt::format("  auto {} = {}.{}({}, {} + {});", word(), word(), word(), word(), word(), rng() % 100);
  };
  std::string p = "--- a/src/big.cc\n+++ b/src/big.cc\n";
  int written = 0, start = 1;
  while (written < lines) {
    // Each full hunk has 24 context, 8 deleted and 8 added lines: 32 on each side.
    p += fmt::format("@@ -{0},32 +{0},32 @@\n", start);
    start += 40;
    for (int i = 0; i < 40 && written < lines; ++i, ++written) {
      int kind = i % 10;
      std::string line = code();
      if (kind < 6) {
        p += " " + line + "\n";
      } else if (kind < 8) {
        p += "-" + line + "\n";
      } else {
        p += "+" + line.replace(line.size() / 2, 3, "xyz") + "\n";
      }
    }
  }
  return p;
}

tui::SharedAttr& Attr() {
  static tui::SharedAttr attr = [] {
    styling::SetDefaultProfile(styling::Profile::TrueColor);
    tui::SharedAttr a;
    a.Width = 200;
    a.Height = 60;
    a.Theme = theme::DarkTheme();
    return a;
  }();
  return attr;
}

// Changed words, aligned rows and syntax colours all on.
tui::sideBySideDiffView Viewer(std::string patch) {
  return tui::sideBySideDiffView("Remote Changes", std::move(patch), Attr(),
                                 tui::DiffViewOptions{.Words = true, .Aligned = true, .Syntax = true});
}

// The settings a user starts with: changed words on, syntax colours off.
void BM_FirstFrameDefaults(benchmark::State& state) {
  std::string patch = Patch(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tui::sideBySideDiffView v("Remote Changes", patch, Attr(), tui::DiffViewOptions{});
    v.Update(term::NamedKey("l"));
    benchmark::DoNotOptimize(v.View());
  }
}
BENCHMARK(BM_FirstFrameDefaults)->Arg(1000)->Unit(benchmark::kMillisecond);

// A C file whose hunk holds one line of `bytes` bytes among ordinary ones, syntax colours on.
void BM_FirstFrameLongLine(benchmark::State& state) {
  std::string longLine = "int t[] = {";
  while (longLine.size() < static_cast<size_t>(state.range(0))) longLine += "f(a[1], \"s\") + 0x1f, /* c */ ";
  longLine += "0};";
  std::string patch = "--- a/src/min.c\n+++ b/src/min.c\n@@ -1,4 +1,4 @@\n #include <stdio.h>\n-" + longLine +
                      "\n+" + longLine + " \n int main(void) {\n   return 0;\n";
  for (auto _ : state) {
    auto v = Viewer(patch);
    v.Update(term::NamedKey("l"));
    benchmark::DoNotOptimize(v.View());
  }
}
BENCHMARK(BM_FirstFrameLongLine)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstFrame(benchmark::State& state) {
  std::string patch = Patch(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto v = Viewer(patch);
    v.Update(term::NamedKey("l"));
    benchmark::DoNotOptimize(v.View());
  }
  state.counters["patch_bytes"] = static_cast<double>(patch.size());
}
BENCHMARK(BM_FirstFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One line down and the frame drawn again, cycling through the first 200 lines.
void BM_ScrollOneLine(benchmark::State& state) {
  auto v = Viewer(Patch(static_cast<int>(state.range(0))));
  v.Update(term::NamedKey("l"));
  benchmark::DoNotOptimize(v.View());
  int step = 0;
  for (auto _ : state) {
    if (++step % 200 == 0) v.Update(term::NamedKey("g"));
    v.Update(term::NamedKey("down"));
    benchmark::DoNotOptimize(v.View());
  }
}
BENCHMARK(BM_ScrollOneLine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Bytes the viewer holds after its first frame, per byte of patch (the patch text it was
// given included).
void BM_MemoryPerPatchByte(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) {
    std::string patch = Patch(static_cast<int>(state.range(0)));
    size_t size = patch.size();
    size_t before = HeapInUse();
    {
      auto v = Viewer(std::move(patch));
      v.Update(term::NamedKey("l"));
      benchmark::DoNotOptimize(v.View());
      ratio = static_cast<double>(HeapInUse() - before + size) / static_cast<double>(size);
    }
  }
  state.counters["bytes_per_patch_byte"] = ratio;
}
BENCHMARK(BM_MemoryPerPatchByte)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

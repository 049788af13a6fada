// Rendering a long agent answer: 500 lines of Markdown with headings, paragraphs, lists,
// task lists, code blocks and a table, wrapped at 100 columns.
#include <benchmark/benchmark.h>

#include <string>

#include "markdown/renderer.h"

namespace {

using namespace tolva;

// Whole sections are appended until the counter reaches `lines`, so the text never stops inside a
// table or code block. The counter moves by 27 a section: for 500 it stands at 486 after 18
// sections, so a 19th is added. Zero or a negative number gives an empty string.
std::string Answer(int lines) {
  std::string md;
  int n = 0;
  int section = 0;
  while (n < lines) {
    md += "## Step " + std::to_string(++section) + ": update the *session* client\n\n";
    md += "The request machinery now retries **nothing**; errors wrap the cause as `failed to list tasks: %v`,\n";
    md += "and the [documentation](https://example.com/docs) explains why. Long lines are wrapped at the width\n";
    md += "so that the answer reads well in a narrow terminal as well as in a wide one.\n\n";
    md += "- [x] parse the response\n- [ ] decode the plan\n- keep the order of the steps\n  - nested detail\n\n";
    md += "```cpp\nint main() {\n  return Run(argc, argv);\n}\n```\n\n";
    md += "| Field | Type | Meaning |\n|---|---|---|\n| id | text | the session |\n| state | enum | where it is |\n\n";
    md += "> A quoted note that is there to be indented.\n\n";
    n += 27;
  }
  return md;
}

void BM_Markdown500Lines(benchmark::State& state) {
  // Built once outside the timed loop, so the loop measures rendering alone. Style, width and
  // colour profile are fixed here, so the output does not hang on the terminal the benchmark runs
  // in.
  auto renderer = markdown::Renderer::New(
      {.Style = markdown::StyleChoice::Dark, .WordWrap = 100, .Profile = styling::Profile::TrueColor});
  std::string md = Answer(500);
  size_t out = 0;
  for (auto _ : state) {
    auto text = renderer->Render(md);
    // Each pass renders the same text, so the size kept from the last pass serves for the counter.
    out = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["input_bytes"] = static_cast<double>(md.size());
  state.counters["output_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_Markdown500Lines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

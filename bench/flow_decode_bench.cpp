// Decoding a task's activity history as the service sends it: a few hundred steps whose
// progress updates each carry the whole change so far, about 1 MB of patches in all. The
// parse-only run beside it shows what the record decoding adds on top of reading the JSON.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "flow/wire.h"

namespace {

using nlohmann::json;

// One hunk of a unified diff touching `n` lines, with tabs, quotes and non-ASCII text so that
// string unescaping is exercised as in real patches.
std::string Hunk(int file, int n) {
  std::string h = fmt::format("diff --git a/src/mod{0}.cc b/src/mod{0}.cc\n--- a/src/mod{0}.cc\n+++ b/src/mod{0}.cc\n"
                              "@@ -1,{1} +1,{1} @@\n",
                              file, n);
  for (int i = 0; i < n; ++i) {
    h += fmt::format("-\tint value_{0} = compute(\"old {0}\");  // größe\n", i);
    h += fmt::format("+\tint value_{0} = compute(\"new {0}\", options);  // größe ✓\n", i);
  }
  return h;
}

std::string BuildHistory(int steps, size_t* patch_bytes) {
  json out;
  json& list = out["activitySteps"] = json::array();
  std::string cumulative;
  *patch_bytes = 0;
  for (int i = 0; i < steps; ++i) {
    json step = {{"id", fmt::format("step-{}", i)}, {"createdAt", "2026-12-16T09:19:53.123456Z"}};
    switch (i % 3) {
      case 0: {
        // The change grows a little with every progress update.
        cumulative += Hunk(i, 2);
        *patch_bytes += cumulative.size();
        step["agentActivity"]["planStepProgressUpdated"]["cumulativePatch"]["unidiff"] = cumulative;
        break;
      }
      case 1:
        step["agentActivity"]["agentMessaged"]["text"] =
            fmt::format("I updated **mod{}.cc** and ran the tests; all {} passed.", i, i * 3);
        break;
      default: {
        json plan = json::array();
        for (int s = 0; s < 8; ++s) {
          plan.push_back({{"id", std::to_string(s)},
                          {"description", fmt::format("Step {}: refactor the module and keep behaviour", s)},
                          {"status", s < i % 8 ? "INTERACTIVE_PLAN_STEP_STATUS_COMPLETED" : "PENDING"}});
        }
        step["agentActivity"]["planGenerated"]["interactivePlan"]["steps"] = plan;
      }
    }
    list.push_back(std::move(step));
  }
  return out.dump();
}

size_t g_patch_bytes = 0;

const std::string& History() {
  static const std::string text = BuildHistory(240, &g_patch_bytes);
  return text;
}

void BM_DecodeListActivities(benchmark::State& state) {
  const std::string& text = History();
  for (auto _ : state) {
    tolva::flow::ListActivitiesResponse resp;
    auto st = tolva::flow::DecodeJSON(text, resp);
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(resp);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["body_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["patch_MB"] = static_cast<double>(g_patch_bytes) / 1e6;
}
BENCHMARK(BM_DecodeListActivities)->Unit(benchmark::kMillisecond);

void BM_ParseJSONOnly(benchmark::State& state) {
  const std::string& text = History();
  for (auto _ : state) {
    auto tree = json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJSONOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

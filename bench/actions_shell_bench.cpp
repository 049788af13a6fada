// The shell action streaming 100 MB of output with no cap, next to cat of the same data read
// through a pipe in the same run. Compare the bytes_per_second of the two.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "flow/actions/shell.h"
#include "fs/command.h"

namespace {

constexpr size_t kBytes = 100 * 1000 * 1000;

// 100 MB of text in lines of 40 to 120 bytes, written once per run and removed at exit.
struct DataFileOwner {
  std::string path;
  DataFileOwner() : path((std::filesystem::temp_directory_path() / ("tolva-shell-bench-" + std::to_string(::getpid()))).string()) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::string line;
    size_t written = 0;
    for (unsigned i = 0; written < kBytes; ++i) {
      line = std::to_string(i) + ": " + std::string(30 + i % 80, static_cast<char>('a' + i % 26)) + " é\n";
      std::fwrite(line.data(), 1, line.size(), f);
      written += line.size();
    }
    std::fclose(f);
  }
  ~DataFileOwner() { std::filesystem::remove(path); }
};

const std::string& DataFile() {
  static const DataFileOwner file;
  return file.path;
}

size_t DataSize() { return std::filesystem::file_size(DataFile()); }

void BM_ShellActionNoCap(benchmark::State& state) {
  const std::string command = "cat '" + DataFile() + "'";
  size_t out_size = 0;
  for (auto _ : state) {
    tolva::flow::actions::RunShellAction action(tolva::flow::RunShellAction{command, -1});
    auto writer = action.Execute(tolva::base::Context(), std::chrono::minutes(10));
    while (!writer->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    out_size = writer->Output().size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
  state.counters["output_bytes"] = static_cast<double>(out_size);
}

void BM_CatThroughPipe(benchmark::State& state) {
  size_t out_size = 0;
  for (auto _ : state) {
    auto out = tolva::fs::Run(tolva::base::Context(), {"cat", DataFile()});
    out_size = out.Stdout.size();
    benchmark::DoNotOptimize(out.Stdout.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
  state.counters["output_bytes"] = static_cast<double>(out_size);
}

BENCHMARK(BM_CatThroughPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ShellActionNoCap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();

// fuzz_replay: runs kept fuzz inputs through their targets without libFuzzer, so the normal
// test build (GCC, AddressSanitizer) fails on any input that once crashed a target.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/replay.h"

namespace tolva::fuzz {

std::map<std::string, TargetFn>& Targets() {
  // Created on first use, because targets register from static initialisers in other source files,
  // whose order relative to this one is not fixed.
  static std::map<std::string, TargetFn> targets;
  return targets;
}

bool Register(const char* name, TargetFn fn) {
  // A second registration under the same name leaves the first function in place.
  Targets().emplace(name, fn);
  return true;
}

}  // namespace tolva::fuzz

namespace {

namespace fs = std::filesystem;
using tolva::fuzz::Targets;

constexpr const char* kUsage =
    "Usage: fuzz_replay TARGET PATH...\n"
    "       fuzz_replay --list\n"
    "\n"
    "Runs every file under each PATH (a file, or a folder searched recursively) once through\n"
    "the fuzz target TARGET and exits 0 when none crashed or broke a check. A PATH that does\n"
    "not exist or holds no file is an error: a target must never pass on an empty corpus.\n";

// Inputs in a stable order, so a failure names the same file on every run.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& out) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    out.push_back(path);
    return true;
  }
  if (!fs::is_directory(path, ec)) return false;
  // Marks where this call's files begin, so the sort below leaves earlier PATHs in command-line
  // order.
  size_t before = out.size();
  // With ec passed in, a failed step ends the walk instead of throwing, and the return value
  // reports it.
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec)) out.push_back(it->path());
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
  return !ec;
}

bool ReadAll(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Replaces the previous contents, as main reuses one buffer for all inputs.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& [name, fn] : Targets()) std::printf("%s\n", name.c_str());
    return 0;
  }
  // At least a TARGET and one PATH are needed. Usage errors exit with 2, input problems with 1.
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto target = Targets().find(argv[1]);
  if (target == Targets().end()) {
    std::fprintf(stderr, "fuzz_replay: no target named '%s' (fuzz_replay --list shows them)\n", argv[1]);
    return 2;
  }
  // All PATHs are collected before the first input runs, so a wrong one stops the program before
  // any replay.
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    size_t before = inputs.size();
    // The size comparison catches a folder that was walked without error but held no files, even
    // when an earlier PATH supplied some.
    if (!CollectInputs(argv[i], inputs) || inputs.size() == before) {
      std::fprintf(stderr, "fuzz_replay: %s: no input files there (a corpus folder must hold at least one)\n",
                   argv[i]);
      return 1;
    }
  }
  std::string bytes;
  for (const auto& path : inputs) {
    if (!ReadAll(path, bytes)) {
      std::fprintf(stderr, "fuzz_replay: cannot read %s\n", path.c_str());
      return 1;
    }
    // Keeps the path text alive while the current-input slot points at it; the slot is cleared
    // before this string goes out of scope.
    std::string name = path.string();
    tolva::fuzz::SetCurrentInput(name.c_str());
    // A copy of exactly the input's size, so reading past its end is caught as libFuzzer would.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    // The return value is not needed: a broken check aborts the process inside CheckFailed, so
    // coming back means this input passed.
    target->second(copy.data(), copy.size());
    tolva::fuzz::SetCurrentInput(nullptr);
  }
  std::printf("%s: %zu inputs replayed, no crash, every check held\n", argv[1], inputs.size());
  return 0;
}

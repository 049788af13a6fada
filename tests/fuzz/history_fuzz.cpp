// The prompt history file, read as the interface reads it at start and written back as it
// saves it at exit: whatever the file held, what is saved must read back as the same entries.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_target.h"
#include "tui/history.h"

namespace {

// A folder of this process's own, in memory where the system has one, removed at exit (its
// name is never destroyed, so the exit handler can still read it).
const std::string& Scratch() {
  static const std::string* dir = [] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                  : std::filesystem::temp_directory_path().string();
    auto* d = new std::string(fmt::format("{}/tolva-fuzz-history-{}", base, ::getpid()));
    std::filesystem::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    return d;
  }();
  return *dir;
}

}  // namespace

TOLVA_FUZZ_TARGET(history) {
  std::string file = Scratch() + "/history.txt", saved = Scratch() + "/saved.txt";
  // Nothing of an earlier run: a save refused (a file that was there but held nothing readable is
  // left alone) must not let the check read what an earlier input saved.
  std::error_code gone;
  std::filesystem::remove(saved, gone);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tolva::tui::History read;
  read.LoadFrom(file);
  FUZZ_CHECK(read.pos == static_cast<int>(read.messages().size()));
  read.SaveTo(saved);
  tolva::tui::History again;
  again.LoadFrom(saved);
  FUZZ_CHECK_MSG(again.messages() == read.messages(),
                 fmt::format("{} entries read, {} after saving", read.messages().size(), again.messages().size()));
  return 0;
}

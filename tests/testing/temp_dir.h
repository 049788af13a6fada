#pragma once

#include <filesystem>
#include <string>

namespace tolva::testing {

// A fresh directory removed (with everything in it) on destruction. (The fs and dottolva tests
// have a string-based TempDir of their own in fs/fs_testing.h; the names differ on purpose.)
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& content);

}  // namespace tolva::testing

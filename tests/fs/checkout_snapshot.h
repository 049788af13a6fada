// Every file of a checkout, its .git directory included (index, HEAD, refs, objects), with
// content and permission bits, so a test can show that something left it byte for byte as it was.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tolva::testing {

using CheckoutSnapshot = std::map<std::string, std::string>;

inline CheckoutSnapshot SnapshotCheckout(const std::filesystem::path& top) {
  CheckoutSnapshot out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    std::string key = std::filesystem::relative(entry.path(), top).string();
    std::string value = std::to_string(st.st_mode) + ":";
    if (S_ISLNK(st.st_mode)) {
      value += std::filesystem::read_symlink(entry.path()).string();
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      value += ss.str();
    }
    out.emplace(std::move(key), std::move(value));
  }
  return out;
}

// The paths whose content or mode differ between two snapshots, or that only one of them has.
// `with_objects` false leaves out .git/objects: git may write blobs there while it works out a
// merge it then refuses, which nothing refers to.
inline std::vector<std::string> ChangedPaths(const CheckoutSnapshot& before, const CheckoutSnapshot& after,
                                             bool with_objects = true) {
  std::vector<std::string> out;
  auto counts = [&](const std::string& path) { return with_objects || !path.starts_with(".git/objects/"); };
  for (const auto& [path, value] : before) {
    auto it = after.find(path);
    if (counts(path) && (it == after.end() || it->second != value)) out.push_back(path);
  }
  for (const auto& [path, value] : after) {
    if (counts(path) && !before.contains(path)) out.push_back(path);
  }
  return out;
}

}  // namespace tolva::testing

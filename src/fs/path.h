// Paths and files with "~" expansion, as the agent's file actions and the status line use them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::fs {

// The shortest lexically equivalent path: repeated slashes, "." and ".." resolved without
// looking at the disk; "" becomes ".", and ".." above the root stays at the root.
std::string CleanPath(std::string_view path);

// A path beginning with "~" becomes the home directory joined with everything after the "~",
// cleaned: "~" is the home directory, "~/a/../b" is home/b and "~user/x" is home/user/x (never
// another user's home). Other paths, such as "a/~", are returned unchanged.
base::Result<std::string> expandPath(std::string_view path);

// The whole content of the file at `path` (expanded).
base::Result<std::string> ReadFile(std::string_view path);

// Writes `data` to the file at `path` (expanded), creating it with `perm` (less the umask) or
// truncating an existing one, whose permission bits stay as they are.
base::Status WriteFile(std::string_view path, std::string_view data, mode_t perm);

// What Stat reports about a file; symbolic links are followed.
struct FileInfo {
  std::string Name;  // the last element of the path
  int64_t Size = 0;
  mode_t Mode = 0;  // type and permission bits, as st_mode
  bool IsDir = false;
  std::chrono::system_clock::time_point ModTime;
};

base::Result<FileInfo> Stat(std::string_view path);

// The working directory for display: "~" plus the rest when it is inside the home directory,
// the full path otherwise, "unknown" when it cannot be found.
std::string GetShortCwd();

}  // namespace tolva::fs

// Paths and files with "~" expansion, as the agent's file actions and the status line use them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The most a file read on the agent's behalf may hold.
inline constexpr int64_t kMaxReadFileBytes = int64_t{8} << 20;

// The content of the regular file at `path` (expanded), at most `max_bytes` long. Anything else
// is refused without waiting or reading: a FIFO ("... is not a regular file") cannot block and
// /dev/zero cannot fill the memory; a larger file fails with "... is larger than N MiB".
base::Result<std::string> ReadRegularFile(std::string_view path, int64_t max_bytes = kMaxReadFileBytes);

// Writes `data` into the file at `path` (expanded) in place, as an editor saving it would: an
// existing file keeps its owner, mode and hard links, and one the user may not write, or whose
// permission bits allow no writing at all (a file made read-only on purpose, which root too
// should leave alone), is refused with "open PATH: Permission denied". Only regular files are
// written. A new file is created exclusively with `perm` less the umask (and removed again if
// writing it fails). Room for the new content is reserved before the old is overwritten, so
// a full disk fails before anything is lost where the file system can reserve space; should
// writing still fail halfway, the old content is put back. Every message names `path` as given
// after expansion, never a temporary file.
base::Status WriteFileInPlace(std::string_view path, std::string_view data, mode_t perm);

// A path as the kernel resolves it when the file is opened.
struct ResolvedPath {
  std::string Path;  // absolute, every symbolic link and ".." resolved
  bool Exists = true;  // false when a name on the way (the last one, say) does not exist yet
  // Each link followed on the way (its absolute path) and what it points to, in order.
  std::vector<std::pair<std::string, std::string>> Links;
  // True when one of them is a link in a process's folder of /proc (cwd, root, exe, fd/N,
  // map_files/...): the kernel follows such a link to what the process has open, which its
  // text need not name, so Path may not be the file opened.
  bool ThroughProcessLink = false;
};

// `path` (expanded, relative paths taken from the working directory) resolved name by name as
// the kernel would open it: a link is replaced by its target before any ".." that follows it.
// Names past the first missing one are kept as written; a ".." after a missing name, a
// non-directory in the middle or too many links fail as opening would.
base::Result<ResolvedPath> ResolvePath(std::string_view path);

// True when `path`, resolved as ResolvePath does, lies in the working directory or below it.
// False when that cannot be told, a path through a process's link in /proc among them.
bool IsInsideWorkingDirectory(std::string_view path);

// True when the absolute `path` is `dir` or lies below it (whole names only).
bool IsBelow(std::string_view path, std::string_view dir);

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

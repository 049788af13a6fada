#include "flow/actions/write_target.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "fs/path.h"

namespace tolva::flow::actions {

namespace {

// A size of 1 gives "1 byte", while 0 and 12 give "0 bytes" and "12 bytes".
std::string Bytes(int64_t n) { return fmt::format("{} byte{}", n, n == 1 ? "" : "s"); }

}  // namespace

WriteTarget InspectWriteTarget(std::string_view path) {
  WriteTarget t;
  t.Path = std::string(path);
  auto resolved = fs::ResolvePath(path);
  if (!resolved) {
    t.ResolveError = resolved.error().message();
    return t;
  }
  t.Resolved = resolved->Path;
  for (const auto& [link, target] : resolved->Links) {
    t.LinkLines += fmt::format("{} is a symbolic link to {}.\n", link, target);
  }
  struct stat st {};
  // Regular and Size are filled only when stat succeeds; otherwise they keep their defaults beside
  // a false Exists.
  if (resolved->Exists && ::stat(t.Resolved.c_str(), &st) == 0) {
    t.Exists = true;
    t.Regular = S_ISREG(st.st_mode);
    t.Size = st.st_size;
  }
  return t;
}

std::optional<std::string> ShownTarget::changed(std::string_view path) const {
  if (!resolved_) return std::nullopt;
  WriteTarget now = InspectWriteTarget(path);
  if (now.Resolved == *resolved_) return std::nullopt;
  std::string was = resolved_->empty() ? "nowhere it could be written" : *resolved_;
  std::string is = now.Resolved.empty() ? fmt::format("nowhere it can be written ({})", now.ResolveError) : now.Resolved;
  return fmt::format("The target changed after it was shown: {} led to {} and now leads to {}; nothing was written.", path,
                     was, is);
}

std::string DescribeWrite(const WriteTarget& t, std::optional<size_t> new_size) {
  if (t.Resolved.empty()) return fmt::format("{} cannot be written: {}.", t.Path, t.ResolveError);
  std::string what = new_size ? fmt::format("Writes {} to {}", Bytes(static_cast<int64_t>(*new_size)), t.Resolved)
                              : fmt::format("Writes to {}", t.Resolved);
  std::string line;
  if (!t.Exists) {
    line = what + ", a new file.";
  } else if (!t.Regular) {
    line = fmt::format("{} is not a regular file; the write will fail.", t.Resolved);
  } else {
    line = fmt::format("{}, replacing the existing file of {}.", what, Bytes(t.Size));
  }
  // Each link line already ends in a line feed, so no separator is needed here.
  return t.LinkLines + line;
}

}  // namespace tolva::flow::actions

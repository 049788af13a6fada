/*
 * Expands the path and counts it as missing just when stat fails with ENOENT, which includes a
 * dangling link.
 */
#include "flow/actions/file_status.h"

#include <sys/stat.h>

#include <cerrno>

#include "fs/path.h"

namespace tolva::flow::actions {

bool FileMissing(std::string_view path) {
  auto full = fs::expandPath(path);
  if (!full) return false;
  struct stat st {};
  return ::stat(full->c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace tolva::flow::actions

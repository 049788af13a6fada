// Writing a whole file so that it is never seen half-written.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::fs {

enum class WriteMode {
  Replace,    // create the file or replace its content; an existing file keeps its permission bits
  CreateNew,  // create the file; fail, changing nothing, when something exists at the path
};

// Writes `data` to a temporary file beside the target and moves it into place, so readers see
// the old content or the new one and a failure (a full disk) leaves the old file untouched. A
// symbolic link at `path` stays a link: its target is replaced. New files get `perm` less the
// umask.
base::Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t perm, WriteMode mode);

}  // namespace tolva::fs

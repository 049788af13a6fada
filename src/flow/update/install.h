// Unpacking a release archive and putting the new executable in place of the running one.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::flow::update {

// Lower-case hexadecimal SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);

// The content of the entry named exactly `name` in a gzip-compressed tar archive held in memory.
base::Result<std::string> ExtractFromTarGz(std::string_view archive, std::string_view name);

// Replaces the file at `path` with `content` (mode 0755). The new file is written beside it as
// ".<name>.new" and renamed over the old one, so the path always holds a complete executable,
// the old or the new, even if the process dies midway. The old one is kept as ".<name>.old"
// until the new one is in place, then removed.
base::Status ReplaceExecutable(const std::string& path, std::string_view content);

// The path of the running executable.
base::Result<std::string> ExecutablePath();

}  // namespace tolva::flow::update

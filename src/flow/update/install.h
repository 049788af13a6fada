// Unpacking a release archive and putting the new executable in place of the running one.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::flow::update {

// Lower-case hexadecimal SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);

// How much a release archive may inflate to: many times any real build of the program, far
// below what would exhaust memory. A small archive that inflates past it is refused.
inline constexpr size_t kMaxInflatedBytes = size_t{512} << 20;

// The content of the entry named exactly `name` in a gzip-compressed tar archive held in memory.
// The archive may not inflate to more than `max_inflated` bytes.
base::Result<std::string> ExtractFromTarGz(std::string_view archive, std::string_view name,
                                           size_t max_inflated = kMaxInflatedBytes);

// Replaces the file at `path` with `content` (mode 0755). The new file is written beside it
// under a unique hidden name (".<name>.new-XXXXXX", created exclusively, so two updates at once
// never write into the same file) and renamed over the old one, so the path always holds a
// complete executable, the old or the new, even if the process dies midway. The old one keeps a
// second unique name (".<name>.old-XXXXXX") until the new one is in place.
base::Status ReplaceExecutable(const std::string& path, std::string_view content);

// The path of the running executable.
base::Result<std::string> ExecutablePath();

}  // namespace tolva::flow::update

#include "flow/actions/file_write.h"

#include "fs/atomic_write.h"
#include "fs/path.h"

namespace tolva::flow::actions {

base::Status WriteWholeFile(std::string_view path, std::string_view data) {
  auto full = fs::expandPath(path);
  if (!full) return std::unexpected(full.error());
  return fs::WriteFileAtomic(*full, data, 0644, fs::WriteMode::Replace);
}

}  // namespace tolva::flow::actions

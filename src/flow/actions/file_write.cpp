#include "flow/actions/file_write.h"

#include "fs/path.h"

namespace tolva::flow::actions {

base::Status WriteWholeFile(std::string_view path, std::string_view data) {
  // In place rather than a new file renamed over the old: that would replace a file the user
  // made read-only, take it from its owner and break its hard links.
  return fs::WriteFileInPlace(path, data, 0644);
}

}  // namespace tolva::flow::actions

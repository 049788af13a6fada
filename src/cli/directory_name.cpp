/*
 * Refuses a name with a slash, which would make it a path, or with a NUL byte, where system calls
 * would cut it short; `session_id` only serves the error text.
 */
#include "cli/directory_name.h"

#include <fmt/format.h>

#include "fs/quote.h"

namespace tolva::cli {

base::Status CheckDirectoryName(const std::string& name, const std::string& session_id) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return base::Fail(fmt::format(
        "cannot teleport to session {}: {} is not a usable directory name; session ids and repository names must "
        "not contain \"/\"",
        fs::QuoteGo(session_id), fs::QuoteGo(name)));
  }
  return {};
}

}  // namespace tolva::cli

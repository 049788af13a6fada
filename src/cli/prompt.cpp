/*
 * Collects file descriptor 0 in chunks of up to 64 KiB until end of file; a failed read discards
 * the partial text.
 */
#include "cli/prompt.h"

#include <unistd.h>

#include <cerrno>

namespace tolva::cli {

base::Result<std::string> ReadAllInput() {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(base::ErrnoError("read /dev/stdin", errno));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace tolva::cli

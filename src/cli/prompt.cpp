#include "cli/prompt.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <vector>

namespace tolva::cli {

namespace {
// Reads byte by byte so nothing after the line is taken from standard input.
base::Result<std::pair<std::string, bool>> ReadLine() {
  std::string line;
  for (;;) {
    char c;
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(base::ErrnoError("read", errno));
    if (n == 0) return std::pair{line, false};
    if (c == '\n') return std::pair{line, true};
    line += c;
  }
}
}  // namespace

base::Result<std::string> ReadWord() {
  auto got = ReadLine();
  if (!got) return std::unexpected(got.error());
  auto& [line, had_newline] = *got;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return base::Fail(had_newline ? "unexpected newline" : "EOF");
  if (words.size() > 1) return base::Fail("expected newline");
  return words.front();
}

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

/*
 * Cleans text on its way out, choosing by destination: the stdout and stderr functions ask isatty
 * on each call and copy the bytes unchanged when the answer is no. ServiceText skips that question
 * and cleans in every case. JSON takes a path of its own, because its controls are rewritten as
 * escapes rather than removed, so a reader still decodes the same strings.
 */
#include "cli/terminal_text.h"

#include <unistd.h>

#include <fmt/format.h>

#include <cstdint>

#include "styling/ansi.h"

namespace tolva::cli {

namespace {
std::string ForFd(int fd, std::string_view text) {
  return ::isatty(fd) == 1 ? styling::StripTerminalControls(text) : std::string(text);
}
}  // namespace

std::string ForStdout(std::string_view text) { return ForFd(STDOUT_FILENO, text); }

std::string ServiceText(std::string_view text) { return styling::StripTerminalControls(text); }

std::string EscapeJSONForTerminal(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size();) {
    auto c = static_cast<unsigned char>(json[i]);
    if (c < 0x80) {
      if (c == 0x7f) {
        out += "\\u007f";
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // The encoder's output is valid UTF-8; decode the character to judge it.
    size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    // A sequence cut off by the end of the input is shortened to the bytes left, which keeps
    // json[i + k] in range.
    if (i + n > json.size()) n = json.size() - i;
    // Bytes C2 9B: 0x02 shifted left by six is 0x80, and adding 0x1b gives 0x9b, a C1 control.
    uint32_t cp = c & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3f);
    bool control = (cp >= 0x80 && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f ||
                   (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
    if (control) {
      out += fmt::format("\\u{:04x}", cp);
    } else {
      out.append(json.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string JSONForStdout(std::string_view json) {
  return ::isatty(STDOUT_FILENO) == 1 ? EscapeJSONForTerminal(json) : std::string(json);
}
std::string ForStderr(std::string_view text) { return ForFd(STDERR_FILENO, text); }

}  // namespace tolva::cli

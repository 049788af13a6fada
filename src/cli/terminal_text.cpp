#include "cli/terminal_text.h"

#include <unistd.h>

#include "styling/ansi.h"

namespace tolva::cli {

namespace {
std::string ForFd(int fd, std::string_view text) {
  return ::isatty(fd) == 1 ? styling::StripTerminalControls(text) : std::string(text);
}
}  // namespace

std::string ForStdout(std::string_view text) { return ForFd(STDOUT_FILENO, text); }
std::string ForStderr(std::string_view text) { return ForFd(STDERR_FILENO, text); }

}  // namespace tolva::cli

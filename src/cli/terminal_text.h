// Text from the service (names, titles, patches, error bodies) on its way to standard output or
// standard error: on a terminal it could set the window title, clear the screen or make a prompt
// lie, so there it loses every escape sequence and control character but newline and tab. Piped
// or redirected output stays byte for byte what the service sent.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace tolva::cli {

std::string ForStdout(std::string_view text);
// Names and texts from the service (repositories, titles, ids), for any output, piped or not:
// without escape sequences or hidden controls, so a script that passes them on to a terminal
// passes nothing a terminal acts on. Patches and git's output go through ForStdout instead,
// exact when piped.
std::string ServiceText(std::string_view text);
std::string ForStderr(std::string_view text);

// Formats and prints to standard output through ForStdout.
template <typename... Args>
void PrintForStdout(fmt::format_string<Args...> format, Args&&... args) {
  fmt::print("{}", ForStdout(fmt::format(format, std::forward<Args>(args)...)));
}

// JSON text with DEL, the C1 controls and the bidirectional controls inside its strings
// written as "\u" escapes: the same data for a JSON reader, but nothing a terminal acts on or
// reorders. (The encoder already escapes the C0 controls.)
std::string EscapeJSONForTerminal(std::string_view json);
// JSON on its way to standard output: escaped as above on a terminal, unchanged when piped.
std::string JSONForStdout(std::string_view json);

}  // namespace tolva::cli

// Text from the service (names, titles, patches, error bodies) on its way to standard output or
// standard error: on a terminal it could set the window title, clear the screen or make a prompt
// lie, so there it loses every escape sequence and control character but newline and tab. Piped
// or redirected output stays byte for byte what the service sent.
#pragma once

#include <string>
#include <string_view>

namespace tolva::cli {

std::string ForStdout(std::string_view text);
std::string ForStderr(std::string_view text);

}  // namespace tolva::cli

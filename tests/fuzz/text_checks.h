// Checks on text that is about to reach the terminal, shared by the targets that render.
#pragma once

#include <string>
#include <string_view>

namespace tolva::fuzz {

// Makes every style draw in 24-bit colour, so the checks below see the program's own escapes.
void DrawInTrueColour();

// Empty when `s` is valid UTF-8, else where it is not.
std::string Utf8Problem(std::string_view s);

// Empty when the only escape sequences in `s` are colours (SGR) and its only control
// characters are newlines (and tabs when `tabs`), else the first offender.
std::string TerminalProblem(std::string_view s, bool tabs);

// Empty when no line of `s` is wider than `width` cells, else the first line that is.
std::string WidthProblem(std::string_view s, int width);

}  // namespace tolva::fuzz

// Escape sequences inside styled text: found and skipped so that widths, wrapping and cuts see
// only what the terminal draws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolva::styling {

// Length of the escape sequence starting at s[pos] (CSI, OSC, DCS/APC/PM/SOS strings or a
// two-byte escape), or 0 when s[pos] is not ESC. An unterminated sequence runs to the end.
size_t EscapeLength(std::string_view s, size_t pos);

// True for an SGR sequence ("\x1b[...m"), the only kind that changes how later text looks.
bool IsSgr(std::string_view sequence);
// True for an SGR sequence that resets everything ("\x1b[m" or "\x1b[0m").
bool IsSgrReset(std::string_view sequence);

// True for a colour or attribute sequence and nothing else: ESC "[", digits, ";" and ":", then
// "m", without conceal (8). Private forms such as ESC "[>4;2m" are other commands.
bool IsPlainSgr(std::string_view sequence);

// The text with every escape sequence removed.
std::string Strip(std::string_view s);

// Makes text that came from outside (agent messages, command output, file contents) safe to
// draw: plain colour sequences (IsPlainSgr) stay; every other escape sequence, which could move the
// cursor, clear the screen, retitle the window or write the clipboard, is removed, and so are
// control characters other than newline and tab, including the C1 controls of UTF-8. Bytes
// that are not UTF-8 become U+FFFD, as a terminal would draw them.
std::string Sanitize(std::string_view s);

// Makes text from the service or the agent safe to print on a terminal as plain text: every
// escape sequence (colours included) and every control character except newline and tab is
// removed, C1 controls in UTF-8 too, and bytes that are not UTF-8 become U+FFFD, so that no
// terminal reads them as the 8-bit form of an escape. What is left only draws characters.
std::string StripTerminalControls(std::string_view s);

// Makes text that came from outside show every character it holds, for what the user approves
// before it runs or is written: escape sequences and control characters other than newline and
// tab appear as their symbols (ESC as "␛", CR as "␍", ...) instead of acting or vanishing, and
// C1 controls and bytes that are not UTF-8 as U+FFFD, and characters that draw nothing or
// reorder the text (bidirectional overrides, zero-width spaces, ...) as their code, "\u202e".
// Nothing in the result reaches the terminal as a control.
std::string Visible(std::string_view s);

inline constexpr std::string_view kReset = "\x1b[0m";

}  // namespace tolva::styling

// Word wrapping, truncation and column cuts of styled text, all measured in cells and all
// keeping the colours of the text they keep.
#pragma once

#include <string>
#include <string_view>

namespace tolva::styling {

// Wraps every line at spaces so that none is wider than `width` cells; a word wider than that
// is broken across lines. Spaces where a line breaks are dropped; existing line breaks stay.
// Colours open at a break are closed at the line's end and opened again on the next line.
// A width of 0 or less leaves the text as it is.
std::string WordWrap(std::string_view text, int width);

// Shortens a one-line text to at most `width` cells, ending it with `tail` ("…", "...") when
// something was cut. Text that fits is returned unchanged.
std::string Truncate(std::string_view line, int width, std::string_view tail = "");

// The cells [from, to) of a one-line text (to < 0: to its end), drawn with the colours they had
// in the line. A wide character split by either edge becomes spaces. Empty when the line is
// not wider than `from`.
std::string Cut(std::string_view line, int from, int to = -1);

}  // namespace tolva::styling

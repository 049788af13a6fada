// Display width in terminal cells: the one measure that wrapping, padding, joins, truncation
// and the renderer share. Escape sequences take no cells, East Asian wide characters and emoji
// two, combining marks none.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolva::styling {

// One user-perceived character (grapheme cluster) that starts at a byte offset.
struct Grapheme {
  size_t size = 0;  // bytes
  int width = 0;    // cells
};

// The grapheme starting at s[pos], which must not be the start of an escape sequence. Invalid
// UTF-8 bytes count as one cell each (terminals draw a replacement character); control
// characters take none.
Grapheme NextGrapheme(std::string_view s, size_t pos);

// Cells taken by a one-line text (escape sequences skipped).
int StringWidth(std::string_view s);
// Cells taken by the widest line of a text.
int Width(std::string_view s);
// Number of lines of a text ("" is one line).
int Height(std::string_view s);

}  // namespace tolva::styling

// The pieces every line of the side-by-side viewer is made of, as pure functions of their
// input: outside text made safe to show, fitting to a width, the gutter and one cell of a
// column. Nothing here keeps state or reads anything but its arguments.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "styling/style.h"
#include "theme/theme.h"
#include "tui/viewer/diff_parse.h"
#include "tui/viewer/syntax.h"
#include "tui/viewer/word_diff.h"

namespace tolva::tui {

// Patch text as it may reach the screen: no escape sequence or control character (a tab
// becomes four spaces, line breaks go), and only whole characters.
std::string PlainText(std::string_view s);

// Pads with spaces to `width` display cells, or cuts to it.
std::string FitCells(std::string line, int width);

// The width of each of the two columns in a diff panel `width` cells wide (" │ " between them).
int ColumnWidth(int width);

// "%4d", the line's marker ("+", "-" or a space) and a space.
std::string Gutter(DiffLineType type, int number);

// The style of a line of `type` in the left (old) or right (new) column.
const styling::Style& CellStyle(DiffLineType type, const theme::Theme& theme, bool left);

// A run of a cell's content in one style.
struct CellPiece {
  std::string_view text;
  const styling::Style* style;
};

// One cell exactly `width` display cells wide: the gutter, then the pieces of the content with
// their first `skip` cells dropped, padded with spaces. Cut and padded by display width, never
// inside a character: a wide character split by the left edge becomes spaces. Content that goes
// on past the right edge ends in "…" in the cell's last column.
std::string RenderCell(std::string_view gutter, const std::vector<CellPiece>& content, const styling::Style& base,
                       int width, int skip);

// A line's text cut into pieces where a changed word or a code colour begins or ends, each in
// its style: a changed word in `wordStyle`, a code colour in `codeStyle(kind)`, the rest in
// `base`; a changed word wins over a code colour. Either list may be null.
std::vector<CellPiece> LinePieces(std::string_view text, const std::vector<ChangedSpan>* words,
                                  const styling::Style* wordStyle, const std::vector<SyntaxSpan>* code,
                                  const styling::Style& base,
                                  const std::function<const styling::Style&(SyntaxKind)>& codeStyle);

// One cell of the side-by-side diff: "%4d", the marker, a space and the content, cut or
// padded to `width` display cells, in the style of its kind and column.
std::string renderDiffLineForColumnWithStyle(DiffLineType type, std::string_view content, int number,
                                             const theme::Theme& theme, int width, bool left);

}  // namespace tolva::tui

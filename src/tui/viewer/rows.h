// The rows of the side-by-side viewer's diff panel: which line of the patch goes where, before
// anything is drawn. A row names its lines by position in the file (or in the text), so that
// copies and moves of the viewer stay valid and only the rows in sight are ever drawn.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tui/viewer/diff_parse.h"

namespace tolva::tui {

struct DiffRow {
  enum Kind : uint8_t { Title, Blank, HunkHeader, Line, Pair, Note, Text } kind = Blank;
  int32_t hunk = -1;
  // Line: the line and the line it is paired with in its run (-1: none). Pair: the left
  // (context or deleted) and right (added) line, -1 for a filler cell. Note: which of the
  // file's notes. Text: offset, length.
  int32_t a = -1, b = -1;
  bool operator==(const DiffRow&) const = default;
};

struct DiffRows {
  std::vector<DiffRow> rows;
  std::vector<int> hunkRows;  // indices into rows of the hunk headers, in order
};

// One file: its title, a blank row, its notes (and a blank row after them), then each hunk's
// header, its lines and a blank row, and a last blank row. In a run of deleted lines followed by
// added ones, the k-th deleted line is paired with the k-th added line: one line a row, the
// deleted ones first, or with `aligned` both on one row (a filler cell where a side has fewer).
DiffRows FileRows(const DiffFile& file, bool aligned);

// Text that is not a diff: one row for each of its lines.
DiffRows TextRows(std::string_view text);

}  // namespace tolva::tui

/*
 * Lays out the diff panel as a flat list of rows that hold positions instead of text. FileRows
 * walks a parsed file's hunks and records where each header lands, which lets the viewer jump
 * between hunks; TextRows does the same for plain text, without hunks.
 */
#include "tui/viewer/rows.h"

#include <algorithm>

#include "tui/viewer/names.h"

namespace tolva::tui {

DiffRows FileRows(const DiffFile& f, bool aligned) {
  DiffRows out;
  std::vector<DiffRow>& rows = out.rows;
  rows.push_back(DiffRow{DiffRow::Title});
  rows.push_back(DiffRow{DiffRow::Blank});
  if (auto notes = static_cast<int32_t>(FileNotes(f).size())) {
    for (int32_t i = 0; i < notes; ++i) rows.push_back(DiffRow{DiffRow::Note, -1, i});
    rows.push_back(DiffRow{DiffRow::Blank});
  }
  for (size_t hi = 0; hi < f.Hunks.size(); ++hi) {
    const std::vector<DiffLine>& lines = f.Hunks[hi].Lines;
    auto h = static_cast<int32_t>(hi);
    // Taken before the push, so it is the index the header row is about to get.
    out.hunkRows.push_back(static_cast<int>(rows.size()));
    rows.push_back(DiffRow{DiffRow::HunkHeader, h});
    auto n = static_cast<int32_t>(lines.size());
    for (int32_t i = 0; i < n;) {
      // An added line that gets here follows no deleted line, so it has no partner: aligned, its
      // left cell is a filler. A context line stands on both sides.
      if (lines[i].Type != DiffLineDeleted) {
        if (lines[i].Type == DiffLineContext) {
          rows.push_back(aligned ? DiffRow{DiffRow::Pair, h, i, i} : DiffRow{DiffRow::Line, h, i, -1});
        } else {
          rows.push_back(aligned ? DiffRow{DiffRow::Pair, h, -1, i} : DiffRow{DiffRow::Line, h, i, -1});
        }
        ++i;
        continue;
      }
      // A run: deleted lines, then the added lines that replace them; the k-th of each pair up.
      int32_t del = i, add = i;
      while (add < n && lines[add].Type == DiffLineDeleted) ++add;
      int32_t end = add;
      while (end < n && lines[end].Type == DiffLineAdded) ++end;
      int32_t dels = add - del, adds = end - add;
      if (aligned) {
        for (int32_t k = 0; k < std::max(dels, adds); ++k) {
          rows.push_back(DiffRow{DiffRow::Pair, h, k < dels ? del + k : -1, k < adds ? add + k : -1});
        }
      } else {
        for (int32_t k = 0; k < dels; ++k) rows.push_back(DiffRow{DiffRow::Line, h, del + k, k < adds ? add + k : -1});
        for (int32_t k = 0; k < adds; ++k) rows.push_back(DiffRow{DiffRow::Line, h, add + k, k < dels ? del + k : -1});
      }
      // The run holds at least the deleted line at i, so the loop moves on.
      i = end;
    }
    rows.push_back(DiffRow{DiffRow::Blank});
  }
  rows.push_back(DiffRow{DiffRow::Blank});  // the text ends with a line break
  return out;
}

// Rows hold offset and length: "a\nb" gives (0, 1) and (2, 1). Empty text, or the end after a last
// line break, gives a row of length 0.
DiffRows TextRows(std::string_view all) {
  DiffRows out;
  for (size_t start = 0;;) {
    size_t nl = all.find('\n', start);
    size_t end = nl == std::string_view::npos ? all.size() : nl;
    out.rows.push_back(
        DiffRow{DiffRow::Text, -1, static_cast<int32_t>(start), static_cast<int32_t>(end - start)});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace tolva::tui

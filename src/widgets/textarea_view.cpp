// Layout of the text area: lines wrapped into rows, the window of rows that follows the
// cursor, and the drawing of rows, prompt, line numbers, cursor and placeholder.
#include <fmt/format.h>

#include <algorithm>

#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "widgets/textarea.h"

namespace tolva::widgets {
namespace {

int GlyphWidth(const std::string& g) { return styling::StringWidth(g); }

// Negative counts give an empty string, so callers can pass width minus used cells without
// checking.
std::string Spaces(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

}  // namespace

// Breaks after the last space that fits, or inside a word longer than the row. A line that
// fills its last row exactly gets an empty row after it, where the cursor at its end shows.
std::vector<TextArea::Segment> TextArea::Wrap(int lineIndex) const {
  const Glyphs& line = lines_[static_cast<size_t>(lineIndex)];
  int width = Width();
  int n = static_cast<int>(line.size());
  std::vector<Segment> segs;
  int start = 0, cells = 0, afterSpace = -1;
  for (int i = 0; i < n; ++i) {
    int w = GlyphWidth(line[static_cast<size_t>(i)]);
    // The second condition keeps a character wider than the whole row from producing an empty row;
    // it is placed alone instead.
    if (cells + w > width && i > start) {
      // With width 5, "ab cdef" overflows at "e" (index 5). The last space ended at 3, so the rows
      // are [0, 3) and [3, 7). Without a space in the row, the break falls right before the
      // character that did not fit.
      int breakAt = afterSpace > start ? afterSpace : i;
      segs.push_back({lineIndex, start, breakAt});
      start = breakAt;
      cells = 0;
      afterSpace = -1;
      // The characters between the break and i move to the new row, so their cells and spaces are
      // counted again; above, "cd" gives 2 cells before "e" is added.
      for (int j = start; j < i; ++j) {
        cells += GlyphWidth(line[static_cast<size_t>(j)]);
        if (line[static_cast<size_t>(j)] == " ") afterSpace = j + 1;
      }
    }
    cells += w;
    if (line[static_cast<size_t>(i)] == " ") afterSpace = i + 1;
  }
  segs.push_back({lineIndex, start, n});
  // At width 5, "hello" gives [0, 5) and the empty [5, 5). This also guarantees RenderRow a free
  // cell for a cursor at the end of a line.
  if (cells >= width && n > 0) segs.push_back({lineIndex, n, n});
  return segs;
}

std::vector<TextArea::Segment> TextArea::Layout() const {
  std::vector<Segment> rows;
  for (int i = 0; i < LineCount(); ++i) {
    auto segs = Wrap(i);
    rows.insert(rows.end(), segs.begin(), segs.end());
  }
  return rows;
}

// Takes the last row of the line that starts at or before col, so a column on a break belongs to
// the lower row: with [0, 3) and [3, 7), column 3 is on the second. It relies on the rows being in
// line order, as Layout builds them.
int TextArea::CursorRow(const std::vector<Segment>& rows, int line, int col) {
  int found = 0;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const Segment& s = rows[static_cast<size_t>(i)];
    if (s.line == line && s.start <= col) found = i;
    if (s.line > line) break;
  }
  return found;
}

// Measures in cells rather than characters, so that vertical moves line up on screen when
// characters differ in width.
int TextArea::GlyphColumn(const Segment& seg, int col) const {
  const Glyphs& line = lines_[static_cast<size_t>(seg.line)];
  int cells = 0;
  for (int i = seg.start; i < col && i < seg.end; ++i) cells += GlyphWidth(line[static_cast<size_t>(i)]);
  return cells;
}

// The inverse of GlyphColumn: the furthest column whose preceding characters fit in the given
// cells. A target inside a wide character stops before it, and one beyond the row stops at its
// end.
int TextArea::ColAtCells(const Segment& seg, int cells) const {
  const Glyphs& line = lines_[static_cast<size_t>(seg.line)];
  int col = seg.start, acc = 0;
  while (col < seg.end) {
    int w = GlyphWidth(line[static_cast<size_t>(col)]);
    if (acc + w > cells) break;
    acc += w;
    ++col;
  }
  // The end of a row that continues below is the start of the next row; stay on this one.
  bool continues = seg.end < static_cast<int>(line.size());
  // CursorRow would place seg.end on the row below. For [0, 3) in a longer line, a target of 10
  // cells gives 3 and is pulled back to 2.
  if (continues && col == seg.end && col > seg.start) --col;
  return col;
}

// Moves by visual row, so a wrapped line takes several steps. The cell position is measured afresh
// on each move: after passing through a shorter row, the cursor keeps that row's smaller position.
void TextArea::CursorUp() {
  auto rows = Layout();
  int r = CursorRow(rows, row_, col_);
  if (r == 0) return;
  int cells = GlyphColumn(rows[static_cast<size_t>(r)], col_);
  const Segment& target = rows[static_cast<size_t>(r - 1)];
  row_ = target.line;
  col_ = ColAtCells(target, cells);
  KeepCursorVisible();
}

void TextArea::CursorDown() {
  auto rows = Layout();
  int r = CursorRow(rows, row_, col_);
  if (r + 1 >= static_cast<int>(rows.size())) return;
  int cells = GlyphColumn(rows[static_cast<size_t>(r)], col_);
  const Segment& target = rows[static_cast<size_t>(r + 1)];
  row_ = target.line;
  col_ = ColAtCells(target, cells);
  KeepCursorVisible();
}

// Needed after any change to the text, cursor or size, since each can shift the wrapped rows. With
// height 6 and the cursor on row 9, scroll_ becomes 4 and rows 4 to 9 show. The final clamp pulls
// the window back when the text shrinks, so no blank rows appear while there are rows to fill
// them.
void TextArea::KeepCursorVisible() {
  auto rows = Layout();
  int r = CursorRow(rows, row_, col_);
  if (r < scroll_) scroll_ = r;
  if (r >= scroll_ + height_) scroll_ = r - height_ + 1;
  scroll_ = std::clamp(scroll_, 0, std::max(static_cast<int>(rows.size()) - height_, 0));
}

std::string TextArea::RenderRow(const Segment& seg, bool cursorRow) const {
  const TextAreaStyle& st = Style();
  const Glyphs& line = lines_[static_cast<size_t>(seg.line)];
  std::string out = st.Prompt.Render(Prompt);
  if (ShowLineNumbers) {
    // Only the first row of a wrapped line carries its number, counted from 1; the rows below get
    // blanks of the same width to keep the text aligned.
    std::string number = seg.start == 0 ? fmt::format("{:>3} ", seg.line + 1) : Spaces(4);
    out += (seg.line == row_ ? st.CursorLineNumber : st.LineNumber).Render(number);
  }
  std::string text;
  int cells = 0;
  bool drawCursor = cursorRow && focused_ && blinkOn_;
  for (int i = seg.start; i < seg.end; ++i) {
    const std::string& g = line[static_cast<size_t>(i)];
    text += drawCursor && i == col_ ? CursorStyle.Render(g) : g;
    cells += GlyphWidth(g);
  }
  // The cursor behind the last character has nothing to highlight, so a space is drawn for it and
  // counted, which keeps the padding right.
  if (drawCursor && col_ == seg.end) {
    text += CursorStyle.Render(" ");
    ++cells;
  }
  text += Spaces(Width() - cells);
  out += (seg.line == row_ ? st.CursorLine : st.Text).Render(text);
  return out;
}

std::string TextArea::RenderPlaceholder() const {
  const TextAreaStyle& st = Style();
  std::vector<std::string> rows;
  std::string placeholder = styling::Truncate(Placeholder, Width());
  for (int i = 0; i < height_; ++i) {
    std::string out = st.Prompt.Render(Prompt);
    if (ShowLineNumbers) out += (i == 0 ? st.CursorLineNumber : st.LineNumber).Render(i == 0 ? "  1 " : Spaces(4));
    if (i == 0) {
      std::string text;
      if (focused_ && blinkOn_) {
        // The cursor covers the first whole character of the placeholder, which may be several
        // bytes long.
        styling::Grapheme g = styling::NextGrapheme(placeholder, 0);
        text = CursorStyle.Render(placeholder.substr(0, g.size)) + st.Placeholder.Render(placeholder.substr(g.size));
      } else {
        text = st.Placeholder.Render(placeholder);
      }
      out += text + Spaces(Width() - styling::StringWidth(placeholder));
    } else {
      out += Spaces(Width());
    }
    rows.push_back(std::move(out));
  }
  std::string joined;
  for (size_t i = 0; i < rows.size(); ++i) joined += (i ? "\n" : "") + rows[i];
  return st.Base.Render(joined);
}

std::string TextArea::View() const {
  // One empty line is exactly the empty value; a value of a single line break has two lines and is
  // drawn normally.
  if (!Placeholder.empty() && LineCount() == 1 && lines_[0].empty()) return RenderPlaceholder();
  auto rows = Layout();
  int cursor = CursorRow(rows, row_, col_);
  std::string out;
  // Writes height_ rows whatever the length of the text; rows past its end get the prompt and
  // blanks, so the block keeps its size.
  for (int i = scroll_; i < scroll_ + height_; ++i) {
    if (i > scroll_) out += '\n';
    if (i < static_cast<int>(rows.size())) {
      out += RenderRow(rows[static_cast<size_t>(i)], i == cursor);
    } else {
      out += Style().Prompt.Render(Prompt) + Spaces((ShowLineNumbers ? 4 : 0) + Width());
    }
  }
  return Style().Base.Render(out);
}

}  // namespace tolva::widgets

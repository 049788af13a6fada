/*
 * Draws rows of fixed-width columns under a header and moves a cursor through them by key. The
 * cursor, the first row shown and the height belong together: changing the rows, cursor or height
 * ends in UpdateViewport, which keeps the cursor's row in view. The header's height is measured
 * when styles or columns are set, and what it leaves of the table's height goes to rows. View
 * draws the header, then the rows from the offset on, each line fitted to the same width.
 */
#include "widgets/table.h"

#include <algorithm>

#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "term/key.h"

namespace tolva::widgets {
namespace {

// The text of one cell at a column width: one line, cut with "…", filled to the width. Cells
// hold the service's text (titles, repository names), which brings no colour of its own: the
// table's styles are the only colour in it.
std::string CellText(std::string_view value, int width) {
  std::string clean = styling::StripTerminalControls(value);
  // A line break left in a cell would split the row and upset the line count, and a tab has no
  // fixed width. Both are replaced before the text is measured.
  std::ranges::replace(clean, '\n', ' ');
  std::ranges::replace(clean, '\t', ' ');
  std::string text = styling::Truncate(clean, std::max(width, 0), "…");
  // Measured again because the cut text can be narrower than the column, for instance when a
  // double-width character does not fit.
  int cells = styling::StringWidth(text);
  if (cells < width) text.append(static_cast<size_t>(width - cells), ' ');
  return text;
}

}  // namespace

TableStyles DefaultTableStyles() {
  return {
      .Header = styling::Style().Bold(true).Padding(0, 1),
      .Cell = styling::Style().Padding(0, 1),
      .Selected = styling::Style().Bold(true).Foreground("212"),
  };
}

Table::Table(TableOptions options)
    : columns_(std::move(options.Columns)),
      rows_(std::move(options.Rows)),
      styles_(std::move(options.Styles)),
      width_(std::max(options.Width, 0)),
      focused_(options.Focused) {
  // The order matters: SetStyles measures the header, and SetHeight needs that result to place the
  // viewport. The members the header is drawn from are already set.
  SetStyles(styles_);
  SetHeight(options.Height);
}

void Table::SetColumns(std::vector<Column> columns) {
  columns_ = std::move(columns);
  // Goes through SetStyles to measure the header again with the new columns.
  SetStyles(styles_);
}

void Table::SetStyles(TableStyles styles) {
  styles_ = std::move(styles);
  headerHeight_ = styling::Height(HeadersView());
}

void Table::SetRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  // Brings the cursor back into range: at row 9, with only 4 rows left, it moves to row 3.
  SetCursor(cursor_);
}

void Table::SetHeight(int height) {
  height_ = std::max(height, 0);
  UpdateViewport();
}

int Table::VisibleRowCount() const { return std::max(height_ - headerHeight_, 0); }

void Table::SetCursor(int cursor) {
  int last = static_cast<int>(rows_.size()) - 1;
  // Without rows last is -1 and the cursor rests at 0; SelectedRow then returns null.
  cursor_ = std::clamp(cursor, 0, std::max(last, 0));
  UpdateViewport();
}

const Row* Table::SelectedRow() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<size_t>(cursor_)];
}

// Scrolls no further than the cursor requires: with 5 visible rows, offset 0 and the cursor at 7,
// the offset becomes 3 and rows 3 to 7 show.
void Table::UpdateViewport() {
  int visible = VisibleRowCount();
  int total = static_cast<int>(rows_.size());
  if (visible <= 0) {
    // With no room for rows the offset simply follows the cursor.
    offset_ = cursor_;
    return;
  }
  if (cursor_ < offset_) offset_ = cursor_;
  if (cursor_ >= offset_ + visible) offset_ = cursor_ - visible + 1;
  // No empty lines below the last row while earlier rows could fill them.
  offset_ = std::clamp(offset_, 0, std::max(total - visible, 0));
}

// The first binding that matches wins, so the order below decides when two share a key. Moving
// needs no follow-up command, hence the null result in every case.
term::Cmd Table::Update(const term::Msg& msg) {
  if (!focused_) return nullptr;
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) return nullptr;
  // At least 1, so the page keys still move when no row fits; the half pages are raised to 1 for
  // the same reason.
  int page = std::max(VisibleRowCount(), 1);
  if (KeyMap.LineUp.Matches(*key)) MoveUp();
  else if (KeyMap.LineDown.Matches(*key)) MoveDown();
  else if (KeyMap.PageUp.Matches(*key)) MoveUp(page);
  else if (KeyMap.PageDown.Matches(*key)) MoveDown(page);
  else if (KeyMap.HalfPageUp.Matches(*key)) MoveUp(std::max(page / 2, 1));
  else if (KeyMap.HalfPageDown.Matches(*key)) MoveDown(std::max(page / 2, 1));
  else if (KeyMap.GotoTop.Matches(*key)) GotoTop();
  else if (KeyMap.GotoBottom.Matches(*key)) GotoBottom();
  return nullptr;
}

// Gives header lines, rows and blank lines the same width: the table's own, or the sum of the
// columns when that is 0.
std::string Table::FitLine(std::string line) const {
  int width = width_ > 0 ? width_ : NaturalWidth();
  int cells = styling::StringWidth(line);
  if (cells > width) return styling::Cut(line, 0, width);
  line.append(static_cast<size_t>(width - cells), ' ');
  return line;
}

int Table::NaturalWidth() const {
  int width = 0;
  for (const Column& col : columns_) {
    // Columns of width 0 or less are hidden, here as in the header and the rows. Widths 10 and 5
    // with one cell of padding on each side give 12 + 7 = 19.
    if (col.Width > 0) width += col.Width + styles_.Cell.GetHorizontalFrameSize();
  }
  return width;
}

std::string Table::HeadersView() const {
  std::vector<std::string> cells;
  cells.reserve(columns_.size());
  for (const Column& col : columns_) {
    if (col.Width <= 0) continue;
    cells.push_back(styles_.Header.Render(CellText(col.Title, col.Width)));
  }
  // The views point into the strings of cells, so cells must not change until the join is done.
  std::vector<std::string_view> views(cells.begin(), cells.end());
  std::string joined = styling::JoinHorizontal(styling::Top, views);
  if (width_ <= 0) return joined;
  std::string out;
  for (std::string_view line : styling::SplitLines(joined)) {
    // Testing for empty output is enough to find the first line, since width_ is positive here and
    // FitLine fills every line to it.
    if (!out.empty()) out += '\n';
    out += FitLine(std::string(line));
  }
  return out;
}

// The index must be that of an existing row, which View checks. A row shorter than the columns
// gets blank cells; surplus values are not drawn.
std::string Table::RenderRow(int index) const {
  const Row& row = rows_[static_cast<size_t>(index)];
  std::string line;
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].Width <= 0) continue;
    std::string_view value = c < row.size() ? std::string_view(row[c]) : "";
    line += styles_.Cell.Render(CellText(value, columns_[c].Width));
  }
  if (index == cursor_) line = styles_.Selected.Render(line);
  return FitLine(std::move(line));
}

std::string Table::View() const {
  std::string out = HeadersView();
  int visible = VisibleRowCount();
  int total = static_cast<int>(rows_.size());
  std::string blank = FitLine("");
  for (int i = 0; i < visible; ++i) {
    out += '\n';
    int index = offset_ + i;
    // Blank lines stand in for missing rows, so the height stays the same: 5 visible lines and 3
    // rows leave 2 blank.
    out += index < total ? RenderRow(index) : blank;
  }
  return out;
}

}  // namespace tolva::widgets

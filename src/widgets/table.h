// Table: rows of text cells under column titles, with a cursor row. The height includes the
// title lines; only the rows that fit are drawn, so the cost of a frame does not grow with
// rows out of sight. Cells are cut to their column's width, ending in "…" when cut.
#pragma once

#include <string>
#include <vector>

#include "styling/style.h"
#include "term/commands.h"
#include "widgets/key_binding.h"

namespace tolva::widgets {

struct Column {
  std::string Title;
  int Width = 0;
};

using Row = std::vector<std::string>;

struct TableStyles {
  styling::Style Header;
  styling::Style Cell;
  styling::Style Selected;
};

// Bold titles, one space of padding on each side of every cell, the cursor row bold in pink.
TableStyles DefaultTableStyles();

struct TableKeyMap {
  KeyBinding LineUp{{"up", "k"}, "↑/k", "up"};
  KeyBinding LineDown{{"down", "j"}, "↓/j", "down"};
  KeyBinding PageUp{{"b", "pgup"}, "b/pgup", "page up"};
  KeyBinding PageDown{{"f", "pgdown", " "}, "f/pgdn", "page down"};
  KeyBinding HalfPageUp{{"u", "ctrl+u"}, "u", "½ page up"};
  KeyBinding HalfPageDown{{"d", "ctrl+d"}, "d", "½ page down"};
  KeyBinding GotoTop{{"home", "g"}, "g/home", "go to start"};
  KeyBinding GotoBottom{{"end", "G"}, "G/end", "go to end"};

  // Every binding above, for a full help.
  HelpGroup FullHelp() const {
    return {&LineUp, &LineDown, &PageUp, &PageDown, &HalfPageUp, &HalfPageDown, &GotoTop, &GotoBottom};
  }
};

struct TableOptions {
  std::vector<Column> Columns;
  std::vector<Row> Rows;
  int Width = 0;   // 0: as wide as the columns
  int Height = 20;  // title lines included
  bool Focused = false;
  TableStyles Styles = DefaultTableStyles();
};

class Table {
 public:
  explicit Table(TableOptions options = {});

  TableKeyMap KeyMap;

  const std::vector<Column>& Columns() const { return columns_; }
  void SetColumns(std::vector<Column> columns);
  const std::vector<Row>& Rows() const { return rows_; }
  // Replaces the rows; the cursor keeps its position, moved onto the last row when beyond it.
  void SetRows(std::vector<Row> rows);
  const TableStyles& Styles() const { return styles_; }
  void SetStyles(TableStyles styles);

  int Width() const { return width_; }
  void SetWidth(int width) { width_ = width < 0 ? 0 : width; }
  // Lines of the whole table, the title lines included.
  int Height() const { return height_; }
  void SetHeight(int height);
  // Lines left for rows under the titles.
  int VisibleRowCount() const;

  bool Focused() const { return focused_; }
  void Focus() { focused_ = true; }
  void Blur() { focused_ = false; }

  // Index of the cursor row; 0 on an empty table.
  int Cursor() const { return cursor_; }
  void SetCursor(int cursor);
  // The cursor row, or null when there are no rows.
  const Row* SelectedRow() const;
  void MoveUp(int n = 1) { SetCursor(cursor_ - n); }
  void MoveDown(int n = 1) { SetCursor(cursor_ + n); }
  void GotoTop() { SetCursor(0); }
  void GotoBottom() { SetCursor(static_cast<int>(rows_.size()) - 1); }
  // Brings the window of visible rows back in line with the cursor after rows, height or
  // cursor changed from outside.
  void UpdateViewport();
  // First row drawn.
  int Offset() const { return offset_; }

  // Moves the cursor on the keys of KeyMap while focused. Never returns a command.
  term::Cmd Update(const term::Msg& msg);
  // The title line(s) and the visible rows, filled to the height.
  std::string View() const;
  std::string HeadersView() const;

 private:
  std::string RenderRow(int index) const;
  // Cuts or fills a line to the table's width (without one: the width of the cells).
  std::string FitLine(std::string line) const;
  int NaturalWidth() const;

  std::vector<Column> columns_;
  std::vector<Row> rows_;
  TableStyles styles_;
  int width_ = 0, height_ = 0;
  int headerHeight_ = 1;
  int cursor_ = 0, offset_ = 0;
  bool focused_ = false;
};

}  // namespace tolva::widgets

// The sessions as the table lists them, without drawing: all of them in service order, those the
// search matches, grouped under one header row per repository when they come from more than one,
// and a cursor that is always on a session, never on a header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/session_row.h"
#include "widgets/table.h"

namespace tolva::tui {

// Table rows for the sessions rows[indices[k]], grouped under one header row per repository
// (in order of first appearance); `map` gets, per table row, the index into `rows` or -1.
// `cells`, when given, holds the table cells of every row (rows[i].ToTableRow()), worked out before.
std::vector<widgets::Row> groupRowsByRepo(const std::vector<taskTableRow>& rows, const std::vector<int>& indices,
                                          std::vector<int>& map, const std::vector<widgets::Row>* cells = nullptr);

// The sessions whose search text holds any of the search's terms; a term is what lies between
// single spaces, matched without regard to case. An empty term (a leading, trailing or doubled
// space) matches nothing, so typing a space never widens the rows. An empty search shows every
// session.
std::vector<int> MatchingSessions(const std::vector<taskTableRow>& rows, std::string_view search);

class sessionList {
 public:
  enum class move { Up, Down, PageUp, PageDown, Home, End };

  // New sessions (a reload), shown under `search`: a reload never widens the rows on screen to
  // the whole list behind the user's back. The cursor stays on its session wherever the new
  // order puts it, so a key pressed just after a reload acts on the session the user was
  // looking at.
  void setRows(std::vector<taskTableRow> rows, std::string_view search);
  // Shows the sessions `search` matches; the cursor stays on its session when it is among them.
  void filter(std::string_view search);
  // Works out the cells of every row again ("Last active" moves on with the clock).
  void refresh(std::string_view search);

  const std::vector<taskTableRow>& rows() const { return rows_; }
  // The table cells of every session in rows(), in the same order.
  const std::vector<widgets::Row>& cells() const { return cells_; }
  // The rows of the table: sessions, and header rows ("  # owner/name" in the second cell).
  const std::vector<widgets::Row>& tableRows() const { return tableRows_; }
  // Per table row, the index into rows() of the session it shows; -1 for a header row.
  const std::vector<int>& rowIndexToDataIdx() const { return map_; }
  bool isHeader(int row) const;

  // The table row the cursor is on; 0 when the table is empty.
  int cursor() const { return cursor_; }
  // Moves from session to session; `page` is the number of rows in sight.
  void moveCursor(move m, int page);
  // The session under the cursor; null when no session is shown.
  const taskTableRow* selected() const;
  // The cursor's place among the sessions shown (from 1), and how many are shown.
  int position() const;
  int shownCount() const;

 private:
  // Shows rows_[indices] and puts the cursor back on session `keepID` when it is among them.
  void show(const std::vector<int>& indices, const std::string& keepID);
  std::string cursorID() const;
  void refreshCells();
  // The session row nearest to `row` in direction `dir` (+1 down, -1 up), else in the other
  // direction; -1 when the table holds none.
  int nearestSession(int row, int dir) const;
  void setCursor(int row);

  std::vector<taskTableRow> rows_;
  std::vector<widgets::Row> cells_;  // rows_[i]'s cells, so a keystroke only picks rows
  std::vector<widgets::Row> tableRows_;
  std::vector<int> map_;
  int cursor_ = 0;
};

}  // namespace tolva::tui

/*
 * Turns the sessions and a search text into table rows with a cursor on them. The search yields
 * indices into rows_; show() turns these into tableRows_ and the parallel map_, and the cursor
 * code reads map_ to tell a session (its index) from a header (-1). show() copies from cells_, so
 * refreshCells() has to run after rows_ changes and before show(). The cursor's session id must be
 * taken before rows_ is replaced, because it is found through the old map_.
 */
#include "tui/table/session_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "fs/text.h"

namespace tolva::tui {
namespace {

std::string RepoKey(const taskTableRow& row) { return row.RepoFullName.empty() ? "unknown" : row.RepoFullName; }

}  // namespace

// `map` is appended to and not cleared here, so it must come in empty to stay parallel to the
// returned rows.
std::vector<widgets::Row> groupRowsByRepo(const std::vector<taskTableRow>& rows, const std::vector<int>& indices,
                                          std::vector<int>& map, const std::vector<widgets::Row>* cells) {
  std::vector<widgets::Row> out;
  if (indices.empty()) return out;
  // Keys point into the rows: no text is copied per session.
  std::vector<std::string_view> keys;
  std::unordered_map<std::string_view, std::vector<int>> byKey;
  for (int i : indices) {
    const std::string& repo = rows[static_cast<size_t>(i)].RepoFullName;
    std::string_view key = repo.empty() ? std::string_view("unknown") : std::string_view(repo);
    auto [it, fresh] = byKey.try_emplace(key);
    // The hash map has no order of its own; `keys` holds the order of first appearance.
    if (fresh) keys.push_back(key);
    it->second.push_back(i);
  }
  // Sessions 0, 1, 2 of a/x, b/y, a/x give header, 0, 2, header, 1, and `map` becomes {-1, 0, 2,
  // -1, 1}.
  for (std::string_view key : keys) {
    out.push_back({"", fmt::format("  # {}", key), "", "", ""});
    map.push_back(-1);
    for (int i : byKey[key]) {
      out.push_back(cells ? (*cells)[static_cast<size_t>(i)] : rows[static_cast<size_t>(i)].ToTableRow());
      map.push_back(i);
    }
  }
  return out;
}

std::vector<int> MatchingSessions(const std::vector<taskTableRow>& rows, std::string_view search) {
  std::vector<int> matches;
  if (search.empty()) {
    for (size_t i = 0; i < rows.size(); ++i) matches.push_back(static_cast<int>(i));
    return matches;
  }
  // Only the search is lowered here, so the match ignores case only as long as searchVal is kept
  // in lower case.
  std::string lower = fs::ToLowerUnicode(search);
  std::vector<std::string_view> terms;
  std::string_view rest = lower;
  for (;;) {
    size_t sp = rest.find(' ');
    terms.push_back(rest.substr(0, sp));
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  // A space the user typed at either end or twice separates nothing: the empty term it leaves
  // would occur in every session and show them all.
  std::erase_if(terms, [](std::string_view term) { return term.empty(); });
  // A search of spaces alone has no terms left by now and matches no session.
  for (size_t i = 0; i < rows.size(); ++i) {
    for (std::string_view term : terms) {
      if (rows[i].searchVal.find(term) != std::string::npos) {
        matches.push_back(static_cast<int>(i));
        // One matching term is enough; going on would list the session once more for a second
        // match.
        break;
      }
    }
  }
  return matches;
}

void sessionList::setRows(std::vector<taskTableRow> rows, std::string_view search) {
  std::string keep = cursorID();
  rows_ = std::move(rows);
  refreshCells();
  show(MatchingSessions(rows_, search), keep);
}

void sessionList::refresh(std::string_view search) {
  std::string keep = cursorID();
  refreshCells();
  show(MatchingSessions(rows_, search), keep);
}

void sessionList::refreshCells() {
  cells_.clear();
  cells_.reserve(rows_.size());
  for (const taskTableRow& row : rows_) cells_.push_back(row.ToTableRow());
}

void sessionList::filter(std::string_view search) { show(MatchingSessions(rows_, search), cursorID()); }

void sessionList::show(const std::vector<int>& indices, const std::string& keepID) {
  map_.clear();
  // Stops at the second repository, which is enough to decide on grouping. RepoKey names a missing
  // repository as groupRowsByRepo does, so both count the same groups.
  std::set<std::string> keys;
  for (int i : indices) {
    keys.insert(RepoKey(rows_[static_cast<size_t>(i)]));
    if (keys.size() > 1) break;
  }
  if (keys.size() > 1) {
    tableRows_ = groupRowsByRepo(rows_, indices, map_, &cells_);
  } else {
    tableRows_.clear();
    tableRows_.reserve(indices.size());
    for (int i : indices) {
      tableRows_.push_back(cells_[static_cast<size_t>(i)]);
      map_.push_back(i);
    }
  }
  // The fallback when keepID is gone: the cursor keeps its row number, cut to the new table. Row 9
  // of a table that now has 4 rows becomes row 3.
  setCursor(cursor_);
  if (!keepID.empty()) {
    for (size_t r = 0; r < map_.size(); ++r) {
      int i = map_[r];
      if (i >= 0 && rows_[static_cast<size_t>(i)].ID == keepID) {
        setCursor(static_cast<int>(r));
        break;
      }
    }
  }
  // From the first listing on, enter always has a session to act on.
  if (isHeader(cursor_)) {
    int to = nearestSession(cursor_, 1);
    if (to >= 0) setCursor(to);
  }
}

bool sessionList::isHeader(int row) const {
  return row >= 0 && row < static_cast<int>(map_.size()) && map_[static_cast<size_t>(row)] == -1;
}

void sessionList::setCursor(int row) {
  int last = static_cast<int>(tableRows_.size()) - 1;
  // An empty table has last = -1; the max keeps the upper bound at 0, since clamp needs bounds in
  // order.
  cursor_ = std::clamp(row, 0, std::max(last, 0));
}

int sessionList::nearestSession(int row, int dir) const {
  int n = static_cast<int>(map_.size());
  // `row` itself is tried first, and the second pass starts from it again. With map_ {-1, 0, -1,
  // 1}, row 0 and dir -1, the upward pass runs off the top and the downward one finds row 1.
  for (int d : {dir, -dir}) {
    for (int r = row; r >= 0 && r < n; r += d) {
      if (!isHeader(r)) return r;
    }
  }
  return -1;
}

void sessionList::moveCursor(move m, int page) {
  int n = static_cast<int>(map_.size());
  if (n == 0) return;
  page = std::max(page, 1);
  int to = cursor_, dir = 1;
  switch (m) {
    case move::Up: to = cursor_ - 1, dir = -1; break;
    case move::Down: to = cursor_ + 1; break;
    case move::PageUp: to = cursor_ - page, dir = -1; break;
    case move::PageDown: to = cursor_ + page; break;
    case move::Home: to = 0; break;
    case move::End: to = n - 1, dir = -1; break;
  }
  // Going on in the direction of the move skips headers: in {-1, 0, -1, 1}, up from row 3 aims at
  // header 2 and lands on row 1. Up from row 1 aims at header 0, turns back and stays on row 1.
  int row = nearestSession(std::clamp(to, 0, n - 1), dir);
  if (row >= 0) setCursor(row);
}

const taskTableRow* sessionList::selected() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(map_.size())) return nullptr;
  int i = map_[static_cast<size_t>(cursor_)];
  if (i < 0 || i >= static_cast<int>(rows_.size())) return nullptr;
  // Points into rows_, so it must not be held across setRows().
  return &rows_[static_cast<size_t>(i)];
}

std::string sessionList::cursorID() const {
  const taskTableRow* row = selected();
  return row ? row->ID : "";
}

int sessionList::position() const {
  int k = 0;
  for (size_t r = 0; r < map_.size() && static_cast<int>(r) <= cursor_; ++r) k += map_[r] != -1;
  return k;
}

int sessionList::shownCount() const {
  return static_cast<int>(std::count_if(map_.begin(), map_.end(), [](int i) { return i != -1; }));
}

}  // namespace tolva::tui

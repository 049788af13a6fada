/*
 * Builds the session table widget and works out its column widths. FitTaskTableColumns edits a
 * list of widths in place, and TaskTableColumns then pairs such a list with the titles.
 */
#include "tui/task_table.h"

#include <algorithm>

#include "fs/text.h"
#include "styling/width.h"
#include "tui/session_row.h"

namespace tolva::tui {

widgets::Table NewTaskTable(const widgets::TableStyles& styles, int width, std::optional<int> screen_height) {
  int height = 0;
  // A screen of 20 lines gives a height of 6, one of 21 gives int(12.6) + 2 = 14.
  if (screen_height) height = *screen_height <= 20 ? 6 : static_cast<int>(0.6 * *screen_height) + 2;
  return widgets::Table(widgets::TableOptions{
      .Columns = TaskTableColumns(TaskTableColumnWidths(width)),
      .Width = width,
      .Height = height,
      .Focused = false,
      .Styles = styles,
  });
}

std::vector<widgets::Column> TaskTableColumns(const std::vector<int>& widths) {
  std::vector<widgets::Column> columns;
  for (size_t i = 0; i < widths.size() && i < kTaskTableTitles.size(); ++i) {
    columns.push_back({fs::PadToCenter(kTaskTableTitles[i], widths[i]), widths[i]});
  }
  return columns;
}

int LongestID(const std::vector<widgets::Row>& rows) {
  int longest = 0;
  for (const widgets::Row& row : rows) {
    if (!row.empty()) longest = std::max(longest, styling::StringWidth(row[0]));
  }
  return longest;
}

void FitTaskTableColumns(std::vector<int>& widths, int room, int id, bool cut) {
  if (widths.size() < kTaskTableTitles.size()) return;
  if (!cut) widths[0] = std::max(widths[0], id);
  int over = -room;
  for (int w : widths) over += w;
  struct Give {
    size_t column;
    int least;
  };
  for (Give g : {Give{1, 7}, Give{2, 5}, Give{4, 7}, Give{3, 5}}) {
    if (over <= 0) break;
    int take = std::min(over, std::max(widths[g.column] - g.least, 0));
    widths[g.column] -= take;
    over -= take;
  }
  if (!cut || widths[0] >= id) return;
  // The room left over first, then what the description can spare.
  int spare = std::max(-over, 0) + std::max(widths[1] - std::max(kDescriptionKept, 7), 0);
  // Widths 5, 40, 15, 15, 20 in a room of 90 first lose 5 from the description. For an id of 20
  // the spare is then 35 - 20 = 15, so both the ID column and the description end at 20 and the
  // sum stays 90.
  int grow = std::min(id - widths[0], spare);
  int fromDescription = std::max(grow - std::max(-over, 0), 0);
  widths[0] += grow;
  widths[1] -= fromDescription;
}

}  // namespace tolva::tui

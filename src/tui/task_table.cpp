/*
 * Builds the empty session table with its centred column titles, and works out a height from the
 * screen when one is given.
 */
#include "tui/task_table.h"

#include "fs/text.h"
#include "tui/session_row.h"

namespace tolva::tui {

widgets::Table NewTaskTable(const widgets::TableStyles& styles, int width, std::optional<int> screen_height) {
  std::vector<int> widths = TaskTableColumnWidths(width);
  std::vector<widgets::Column> columns;
  for (size_t i = 0; i < widths.size(); ++i) {
    columns.push_back({fs::PadToCenter(kTaskTableTitles[i], widths[i]), widths[i]});
  }
  int height = 0;
  // Up to 20 screen rows give 6; 24 rows give 14 (0.6 * 24 = 14.4, cut) + 2 = 16.
  if (screen_height) height = *screen_height <= 20 ? 6 : static_cast<int>(0.6 * *screen_height) + 2;
  return widgets::Table(widgets::TableOptions{
      .Columns = std::move(columns),
      .Width = width,
      .Height = height,
      .Focused = false,
      .Styles = styles,
  });
}

}  // namespace tolva::tui

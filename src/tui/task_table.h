// The five-column session table.
#pragma once

#include <optional>
#include <vector>

#include "widgets/table.h"

namespace tolva::tui {

// An unfocused session table `width` cells wide with centred column titles. Its height follows
// the interface's screen height when there is one (`screen_height`), else 0: callers set it.
widgets::Table NewTaskTable(const widgets::TableStyles& styles, int width, std::optional<int> screen_height = std::nullopt);

// The session table's columns for `widths` (ID, Description, Repo, Last active, Status), each
// title centred in its width.
std::vector<widgets::Column> TaskTableColumns(const std::vector<int>& widths);

// The cells the longest id among `rows` (session table rows) takes on screen.
int LongestID(const std::vector<widgets::Row>& rows);

// Narrows `widths` (ID, Description, Repo, Last active, Status) until they add up to `room`
// cells at most: the description gives way first, as the column that reads best cut, then the
// repository, the status and the last activity, each down to a width that still says
// something. The ID column is made `id` cells wide so that ids show whole: where `cut` is false
// it always is, and the table may come out wider than `room`; where it is true, only as far as
// the room left over and a description still kDescriptionKept cells wide allow (the id is cut
// with "…" beyond that).
void FitTaskTableColumns(std::vector<int>& widths, int room, int id, bool cut);

// The description cells the interface's table keeps when it widens the ID column.
inline constexpr int kDescriptionKept = 20;

}  // namespace tolva::tui

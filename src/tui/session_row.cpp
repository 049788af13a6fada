/*
 * Turns a task into the texts of one table row and sets the column widths. NewTaskTableRow picks
 * the time and builds the search text once, while ToTableRow words that time anew at each call, so
 * the text ages with the clock. Times under a day go through FormatSeconds, longer ones become a
 * count of days.
 */
#include "tui/session_row.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "fs/text.h"
#include "fs/utils.h"

namespace tolva::tui {

taskTableRow NewTaskTableRow(const flow::Task& task) {
  taskTableRow row;
  row.ID = task.ID;
  row.RepoFullName = task.SourceID;
  if (row.RepoFullName.size() > 6 && row.RepoFullName.starts_with("github/")) row.RepoFullName.erase(0, 7);
  row.Title = task.Title;
  row.Status = task.TaskStatus.String();
  row.Description = task.Description;
  // Completion wins even over a later update; the creation time is the last resort.
  row.LastUpdated = task.CompletedAt ? task.CompletedAt : (task.UpdatedAt ? task.UpdatedAt : task.CreatedAt);
  row.searchVal = fs::ToLowerUnicode(fmt::format("{} {} {} {} {}", row.ID, row.RepoFullName, row.Title, row.Status, row.Description));
  return row;
}

std::vector<std::string> taskTableRow::ToTableRow() const {
  return {ID, Description, RepoFullName.empty() ? "unknown" : RepoFullName, toLastUpdatedString(LastUpdated), Status};
}

std::string FormatSeconds(long long seconds) {
  std::string sign = seconds < 0 ? "-" : "";
  // Negating in unsigned arithmetic keeps the lowest long long from overflowing.
  unsigned long long s = seconds < 0 ? 0ULL - static_cast<unsigned long long>(seconds) : static_cast<unsigned long long>(seconds);
  unsigned long long h = s / 3600, m = (s % 3600) / 60, rest = s % 60;
  if (h > 0) return fmt::format("{}{}h{}m{}s", sign, h, m, rest);
  if (m > 0) return fmt::format("{}{}m{}s", sign, m, rest);
  return fmt::format("{}{}s", sign, rest);
}

std::string toLastUpdatedString(const std::optional<flow::Time>& t) {
  return toLastUpdatedString(t, std::chrono::system_clock::now());
}

std::string toLastUpdatedString(const std::optional<flow::Time>& t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // A time less than a second from the epoch counts as not set.
  if (!t || duration_cast<seconds>(t->time_since_epoch()).count() == 0) return "unknown";
  auto elapsed = duration_cast<nanoseconds>(now.time_since_epoch()) - t->time_since_epoch();
  if (elapsed >= hours(24)) {
    int n = fs::DaysAgo(time_point_cast<system_clock::duration>(*t), now);
    return n == 1 ? fmt::format("{} day ago", n) : fmt::format("{} days ago", n);
  }
  // Nearest whole second, halves away from zero.
  double secs = static_cast<double>(elapsed.count()) / 1e9;
  // 23h59m59.6s is under a day but rounds up to "24h0m0s ago"; a time ahead of the clock reads
  // like "-5s ago".
  return FormatSeconds(static_cast<long long>(std::llround(secs))) + " ago";
}

std::vector<int> TaskTableColumnWidths(int w) {
  // Width 100 gives 15, 40, 15, 15 and 14. The minimums add up to 26, so in a narrow table the
  // columns exceed `w`.
  auto part = [w](double f, int least) { return std::max(static_cast<int>(std::floor(f * w)), least); };
  return {part(0.15, 2), part(0.4, 7), part(0.15, 5), part(0.15, 5), part(0.14999999999999994, 7)};
}

}  // namespace tolva::tui

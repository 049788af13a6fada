#include "tui/session_row.h"
#include "tui/task_table.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono;

namespace {
// The parse result is dereferenced unchecked, so each literal has to be valid RFC 3339.
flow::Time At(const char* text) { return *flow::ParseRFC3339(text); }
system_clock::time_point Now(const char* text) { return time_point_cast<system_clock::duration>(At(text)); }
}  // namespace

TEST(SessionRow, BuildsCellsFromTask) {
  flow::Task task;
  task.ID = "42";
  task.Title = "Fix";
  task.Description = "Fix the Bug";
  task.SourceID = "github/acme/tool";
  task.TaskStatus = flow::TaskStatus{"IN_PROGRESS"};
  task.CreatedAt = At("2025-01-01T00:00:00Z");
  task.UpdatedAt = At("2025-01-03T00:00:00Z");
  task.CompletedAt = At("2025-01-02T00:00:00Z");  // wins although UpdatedAt is later
  auto row = tui::NewTaskTableRow(task);
  EXPECT_EQ(row.RepoFullName, "acme/tool");
  EXPECT_EQ(row.Status, "In Progress");
  EXPECT_EQ(row.LastUpdated, task.CompletedAt);
  // Search text is lower case and uses the shortened repository name and the displayed status, not
  // the raw "IN_PROGRESS".
  EXPECT_EQ(row.searchVal, "42 acme/tool fix in progress fix the bug");

  task.SourceID = "";
  task.CompletedAt.reset();
  task.UpdatedAt.reset();
  task.CreatedAt.reset();
  auto cells = tui::NewTaskTableRow(task).ToTableRow();
  EXPECT_EQ(cells, (std::vector<std::string>{"42", "Fix the Bug", "unknown", "unknown", "In Progress"}));

  // Only a leading "github/" is cut off; another host, a missing slash or a longer first part
  // leaves the text whole.
  for (const char* kept : {"gitlab/acme/tool", "github", "githubx/acme"}) {
    task.SourceID = kept;
    EXPECT_EQ(tui::NewTaskTableRow(task).RepoFullName, kept);
  }
  task.SourceID = "github/";
  EXPECT_EQ(tui::NewTaskTableRow(task).RepoFullName, "");
}

TEST(SessionRow, LastActiveText) {
  auto now = Now("2025-06-10T12:00:00Z");
  struct Case {
    std::optional<flow::Time> t;
    const char* want;
  } cases[] = {
      {std::nullopt, "unknown"},
      {flow::Time{}, "unknown"},
      {At("2025-06-10T11:59:53Z"), "7s ago"},
      {At("2025-06-10T11:15:00Z"), "45m0s ago"},
      {At("2025-06-10T08:57:59Z"), "3h2m1s ago"},
      {At("2025-06-10T12:00:00Z"), "0s ago"},
      {At("2025-06-10T12:00:05Z"), "-5s ago"},
      {At("2025-06-09T12:00:00.4Z"), "24h0m0s ago"},  // 86399.6 seconds
      {At("2025-06-09T11:00:00Z"), "1 day ago"},        // 25 hours, one midnight
      {At("2025-06-08T23:00:00Z"), "2 days ago"},       // 37 hours, two midnights
      {At("2025-05-31T12:00:00Z"), "10 days ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(tui::toLastUpdatedString(c.t, now), c.want) << c.want;
  // Just over a day but one midnight, seen from just after midnight.
  EXPECT_EQ(tui::toLastUpdatedString(At("2025-06-08T23:59:00Z"), Now("2025-06-10T00:00:30Z")), "2 days ago");
  // 24 hours and 20 seconds, but only one midnight in between, hence one day.
  EXPECT_EQ(tui::toLastUpdatedString(At("2025-06-09T00:00:10Z"), Now("2025-06-10T00:00:30Z")), "1 day ago");
}

TEST(SessionRow, ColumnWidths) {
  EXPECT_EQ(tui::TaskTableColumnWidths(100), (std::vector<int>{15, 40, 15, 15, 14}));
  EXPECT_EQ(tui::TaskTableColumnWidths(60), (std::vector<int>{9, 24, 9, 9, 8}));
  EXPECT_EQ(tui::TaskTableColumnWidths(150), (std::vector<int>{22, 60, 22, 22, 22}));
  // Minimum widths win here: the columns add up to 26 although only 10 are available.
  EXPECT_EQ(tui::TaskTableColumnWidths(10), (std::vector<int>{2, 7, 5, 5, 7}));
}

// The columns fit the room, the description giving way first; the ID column widens to the
// longest id: always where ids are never cut (the listing), and in the interface's table as far
// as the room left over and a description of 20 cells allow.
TEST(SessionRow, ColumnsMakeRoomForWholeIds) {
  const struct {
    std::vector<int> widths;
    int room, id;
    bool cut;
    std::vector<int> want;
  } cases[] = {
      {{15, 40, 15, 15, 14}, 99, 10, false, {15, 40, 15, 15, 14}},  // the id fits its share: unchanged
      {{10, 28, 10, 10, 10}, 68, 19, false, {19, 19, 10, 10, 10}},  // the description gives way
      {{10, 28, 10, 10, 10}, 50, 19, false, {19, 7, 5, 10, 9}},     // then the repository, then the status
      {{10, 28, 10, 10, 10}, 40, 19, false, {19, 7, 5, 5, 7}},      // then the last activity; wider than the room
      {{5, 69, 26, 26, 34}, 164, 19, true, {19, 59, 26, 26, 34}},   // 200 columns: the room left, then the description
      {{5, 40, 15, 15, 20}, 92, 19, true, {19, 23, 15, 15, 20}},    // 120 columns
      {{5, 33, 12, 12, 16}, 74, 19, true, {14, 20, 12, 12, 16}},    // 100 columns: cut where the description would be
      {{5, 26, 9, 9, 13}, 56, 19, true, {5, 20, 9, 9, 13}},         // 80 columns: shorter than 20
  };
  for (const auto& c : cases) {
    std::vector<int> widths = c.widths;
    tui::FitTaskTableColumns(widths, c.room, c.id, c.cut);
    EXPECT_EQ(widths, c.want) << "room " << c.room << ", id " << c.id << (c.cut ? ", cut" : "");
  }
}

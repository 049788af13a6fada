// One session as the tables show it: five texts built from a task.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "flow/task.h"
#include "flow/time.h"

namespace tolva::tui {

struct taskTableRow {
  std::string ID;
  std::string RepoFullName;  // owner/name; may be empty
  std::string Title;         // searched, never displayed
  std::string Status;        // display text of the status
  std::string Description;
  std::optional<flow::Time> LastUpdated;
  std::string searchVal;  // lower-case text the session filter searches

  // ID, description, repository (or "unknown"), "Last active" text, status.
  std::vector<std::string> ToTableRow() const;
};

taskTableRow NewTaskTableRow(const flow::Task& task);

// "unknown", "N days ago", "1 day ago" or a duration such as "3h2m1s ago".
std::string toLastUpdatedString(const std::optional<flow::Time>& t);
std::string toLastUpdatedString(const std::optional<flow::Time>& t, std::chrono::system_clock::time_point now);

// A duration in whole seconds the way people read it: "3h2m1s", "45m0s", "7s", "-5s".
std::string FormatSeconds(long long seconds);

// The column titles of the session table, left to right.
inline const std::vector<std::string> kTaskTableTitles = {"ID", "Description", "Repo", "Last active", "Status"};

// Column widths of the session table for a total width `w`.
std::vector<int> TaskTableColumnWidths(int w);

}  // namespace tolva::tui

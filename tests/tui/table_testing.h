#pragma once
// Sessions for the table's tests.

#include <string>

#include "tui/session_row.h"

namespace tolva::tui {

// A completed session of `repo` (none when empty), its title its description.
inline taskTableRow Row(std::string id, std::string repo, std::string description) {
  flow::Task t;
  t.ID = std::move(id);
  t.SourceID = repo.empty() ? "" : "github/" + repo;
  t.Description = std::move(description);
  t.Title = t.Description;
  t.TaskStatus = flow::TaskStatus{"COMPLETED"};
  return NewTaskTableRow(t);
}

}  // namespace tolva::tui

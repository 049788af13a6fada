/*
 * Matches status names typed by people against a fixed list and decides which statuses end a
 * session. The two jobs compare differently: FindTaskStatus normalises both sides with Key,
 * whereas IsCompletedStatus and IsFinalStatus compare the identifier exactly, so "completed" is
 * found by name but is not itself final.
 */
#include "flow/task_states.h"

#include <algorithm>

namespace tolva::flow {
namespace {

constexpr const char* kCompleted = "COMPLETED";
// Both spellings are in use by services; either ends the session.
constexpr const char* kFinalFailures[] = {"FAILED", "CANCELLED", "CANCELED"};

// A separator is written only when another character follows, so leading and trailing ones vanish
// and runs shrink to one space: "_In--Progress_" gives "in progress".
std::string Key(std::string_view name) {
  std::string out;
  bool gap = false;
  for (char c : name) {
    if (c == ' ' || c == '_' || c == '-' || c == '\t') {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

}  // namespace

const std::vector<TaskStatus>& KnownTaskStatuses() {
  static const std::vector<TaskStatus> known = {
      {"QUEUED"},    {"PLANNING"},  {"AWAITING_PLAN_APPROVAL"}, {"AWAITING_USER_FEEDBACK"}, {"IN_PROGRESS"},
      {"COMPLETED"}, {"FAILED"},                {"CANCELLED"},
  };
  return known;
}

std::optional<TaskStatus> FindTaskStatus(std::string_view name) {
  std::string key = Key(name);
  if (key.empty()) return std::nullopt;
  // The list holds only the double-l spelling, so the other one is mapped onto it before the
  // search.
  if (key == "canceled") key = "cancelled";
  for (const TaskStatus& s : KnownTaskStatuses()) {
    if (Key(s.Value) == key) return s;
  }
  return std::nullopt;
}

bool IsCompletedStatus(const TaskStatus& status) { return status.Value == kCompleted; }

bool IsFinalStatus(const TaskStatus& status) {
  return IsCompletedStatus(status) || std::ranges::any_of(kFinalFailures, [&](const char* s) { return status.Value == s; });
}

}  // namespace tolva::flow

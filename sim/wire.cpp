/*
 * Turns sessions, steps, times and errors into the JSON sent to clients, and works out how a
 * session looks at a given moment. A session's steps carry the times at which they become visible,
 * so its progress is computed on demand by ViewAt instead of being updated in place. TaskToJson
 * takes status, times and steps from that view, and StepToJson renders the steps. The epoch
 * helpers serve the state file, while FormatTime produces the text form.
 */
#include "sim/wire.h"

#include <fmt/format.h>

#include <ctime>

namespace tolva::sim {

// Replays the steps up to now, starting from the initial status and the creation time. With steps
// visible at 10 s and 20 s, a call at 15 s shows the first one and takes updatedAt from it. The
// view holds pointers into task.steps, so the task must outlive it and its steps must not be
// changed meanwhile.
TaskView ViewAt(const Task& task, TimePoint now) {
  TaskView v;
  v.status = task.initialStatus;
  v.updatedAt = task.createdAt;
  for (const auto& s : task.steps) {
    // Stopping here relies on the steps being in order of visibleAt; a visible step placed after a
    // future one would be left out.
    if (s.visibleAt > now) break;
    v.steps.push_back(&s);
    v.updatedAt = s.visibleAt;
    // A step with an empty status leaves the previous status standing but still moves updatedAt.
    if (!s.status.empty()) {
      v.status = s.status;
      if (s.status == "COMPLETED" || s.status == "FAILED" || s.status == "CANCELLED") v.completedAt = s.visibleAt;
    }
  }
  return v;
}

std::string FormatTime(TimePoint t) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(us / 1000000);
  long frac = static_cast<long>(us % 1000000);
  // Division truncates toward zero, so times before 1970 need a borrow. For -1 microsecond, secs
  // is 0 and frac is -1; they become -1 and 999999, giving 1969-12-31T23:59:59.999999Z.
  if (frac < 0) {
    frac += 1000000;
    --secs;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

bool ParseTime(const std::string& text, TimePoint& out) {
  std::tm tm{};
  int frac = 0;
  char z = 0;
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                      &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &frac, &z);
  // All eight conversions must succeed, so text without a fraction or without the closing Z is
  // refused, and out is left untouched.
  if (n != 8 || z != 'Z') return false;
  // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm then reads
  // the fields as UTC, whatever the local time zone.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  out = Clock::from_time_t(timegm(&tm)) + std::chrono::microseconds(frac);
  return true;
}

// Drops anything finer than a millisecond: 123456 microseconds become 123, so a saved and reloaded
// time prints as .123000.
int64_t ToEpochMs(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

TimePoint FromEpochMs(int64_t ms) { return TimePoint(std::chrono::milliseconds(ms)); }

const char* CanonicalStatus(int status) {
  switch (status) {
    case 400: return "INVALID_ARGUMENT";
    case 401: return "UNAUTHENTICATED";
    case 403: return "PERMISSION_DENIED";
    case 404: return "NOT_FOUND";
    case 409: return "ALREADY_EXISTS";
    case 429: return "RESOURCE_EXHAUSTED";
    case 501: return "UNIMPLEMENTED";
    case 503: return "UNAVAILABLE";
    case 504: return "DEADLINE_EXCEEDED";
    // Codes without a case of their own fall into two groups: 500 and 502 give INTERNAL, while 405
    // gives FAILED_PRECONDITION.
    default: return status >= 500 ? "INTERNAL" : "FAILED_PRECONDITION";
  }
}

HttpResponse ApiError(int status, const std::string& message, nlohmann::json details) {
  nlohmann::json err = {{"code", status}, {"message", message}, {"status", CanonicalStatus(status)}};
  // Null means no details, and the key is then left out rather than written as null.
  if (!details.is_null()) err["details"] = std::move(details);
  return HttpResponse::Json(status, nlohmann::json{{"error", err}}.dump(2));
}

nlohmann::json StepToJson(const Task& task, const Step& step) {
  nlohmann::json j = {{"name", "sessions/" + task.id + "/activities/" + step.id},
                      {"id", step.id},
                      {"createdAt", FormatTime(step.visibleAt)},
                      {"originator", step.userActivity.is_null() ? "agent" : "user"}};
  if (!step.agentActivity.is_null()) j["agentActivity"] = step.agentActivity;
  if (!step.userActivity.is_null()) j["userActivity"] = step.userActivity;
  return j;
}

// The same task gives different output as now advances, because status, updatedAt, completedAt and
// the steps come from the view. A session without a source gets a null sourceContext, and one not
// yet completed a null completedAt.
nlohmann::json TaskToJson(const Task& task, TimePoint now, const std::string& webUrl, bool withSteps) {
  TaskView view = ViewAt(task, now);
  nlohmann::json j = {
      {"name", "sessions/" + task.id},
      {"id", task.id},
      {"title", task.title},
      {"description", task.description},
      {"sourceId", task.sourceId},
      {"taskStatus", view.status},
      {"createdAt", FormatTime(task.createdAt)},
      {"updatedAt", FormatTime(view.updatedAt)},
      {"completedAt", view.completedAt ? nlohmann::json(FormatTime(*view.completedAt)) : nlohmann::json(nullptr)},
      {"taskOrigin", task.origin},
      {"agentConfig", task.agentConfig},
      {"taskCreatorPellId", std::to_string(task.creatorId)},
      {"sourceContext",
       task.sourceId.empty() ? nlohmann::json(nullptr)
                             : nlohmann::json{{"source", "sources/" + task.sourceId},
                                              {"githubRepoContext", {{"startingBranch", task.startingBranch}}}}},
      {"url", webUrl + "/session/" + task.id},
      {"archived", false},
  };
  // When steps are asked for and none is visible yet, the key is still present with an empty
  // array.
  if (withSteps) {
    nlohmann::json steps = nlohmann::json::array();
    for (const Step* s : view.steps) steps.push_back(StepToJson(task, *s));
    j["activitySteps"] = std::move(steps);
  }
  return j;
}

nlohmann::json PlanStepJson(const std::string& id, const std::string& description, const std::string& status,
                            const std::string& dependsOn) {
  return {{"id", id},
          {"dependentStepId", dependsOn},
          {"description", description},
          {"complexity", "PLAN_STEP_COMPLEXITY_LOW"},
          {"status", status}};
}

}  // namespace tolva::sim

// Reading sessions for callers that come back again and again (waiting) or read several pages
// (listing by status): besides the usual error text, a failure says whether it is worth
// retrying and how long the service asked to be left alone.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/api.h"
#include "flow/request_config.h"

namespace tolva::flow {

// The longest pause a Retry-After answer can ask for; a longer one is cut to this.
inline constexpr std::chrono::seconds kMaxRetryAfter{3600};

struct RequestFailure {
  base::Error Err;  // the same text the one-shot requests report
  int Status = 0;   // the HTTP status; 0 when no answer arrived
  // What a 429 or 503 answer asked for in Retry-After.
  std::optional<std::chrono::seconds> RetryAfter;

  // Worth another try later: no answer at all, a cut body, 408, 429 or a 5xx other than 501.
  bool Transient() const;
  // The sign-in is missing, expired or refused: trying again cannot help.
  bool Auth() const;
};

template <typename T>
using Polled = std::expected<T, RequestFailure>;

// A Retry-After value: delay seconds or an HTTP date (relative to `now`). Nullopt when it is
// neither; a date in the past is zero.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

struct TaskPage {
  std::vector<Task> Tasks;
  std::string NextPageToken;  // empty on the last page
};

// One page of sessions, newest first; `page_token` empty for the first page.
Polled<TaskPage> ListTaskPage(const base::Context& ctx, const RequestConfig& config, int page_size,
                              std::string_view page_token);

// One session; a 404 means the service has no session with that id.
Polled<Task> GetTaskPolled(const base::Context& ctx, const RequestConfig& config, std::string_view task_id);

// Sessions newest first, page after page, keeping those `keep` accepts, until `limit` are
// kept or the pages end.
Polled<std::vector<Task>> CollectTasks(const base::Context& ctx, const RequestConfig& config, int limit,
                                       const std::function<bool(const Task&)>& keep);

}  // namespace tolva::flow

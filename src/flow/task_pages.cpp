/*
 * Reads sessions singly or page by page and reports failures in a form a polling caller can act
 * on. GetPolled runs the exchange and records the status and requested pause in a RequestFailure,
 * whose Transient and Auth then classify it. ListTaskPage and GetTaskPolled build on GetPolled,
 * and CollectTasks follows the page tokens from one ListTaskPage call to the next. No call retries
 * or sleeps; that is left to the caller.
 */
#include "flow/task_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "flow/request.h"
#include "flow/service.h"

namespace tolva::flow {
namespace {

// Changes ASCII letters alone, so the result does not depend on the locale and other bytes pass
// through as they are.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Header names compare without regard to case, and the first match wins.
std::optional<std::string> HeaderValue(const HttpResponse& resp, std::string_view name) {
  for (const auto& [k, v] : resp.Headers) {
    if (Lower(k) == Lower(name)) return v;
  }
  return std::nullopt;
}

// The exchange of `get`, keeping the status and the service's wish to be left alone.
template <typename Resp>
Polled<Resp> GetPolled(const base::Context& ctx, const RequestConfig& config, std::string_view url,
                       const QueryParams& query = {}) {
  if (!config.Client) return std::unexpected(RequestFailure{NotLoggedInError()});
  auto full = AddQuery(url, query);
  if (!full) return std::unexpected(RequestFailure{full.error()});
  base::log::Debug("get", "type", TypeName<Resp>(), "url", url);
  auto resp = config.Client->Do(ctx, HttpRequest{.Method = "GET", .URL = std::move(*full)});
  if (!resp) return std::unexpected(RequestFailure{wrapRequestError(resp.error())});
  if (resp->ReadError) {
    // Status stays 0 although a status line arrived, which makes Transient treat a cut body as
    // worth retrying.
    return std::unexpected(RequestFailure{base::Error::Wrap("failed to read response body", *resp->ReadError)});
  }
  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    base::log::Debug("get", "type", TypeName<Resp>(), "status code", resp->StatusCode, "resp body", resp->Body);
    RequestFailure failure{buildErrorMessage(resp->StatusCode, resp->Body), resp->StatusCode};
    if (resp->StatusCode == 429 || resp->StatusCode == 503) {
      if (auto value = HeaderValue(*resp, "Retry-After")) {
        failure.RetryAfter = ParseRetryAfter(*value, std::chrono::system_clock::now());
      }
    }
    return std::unexpected(std::move(failure));
  }
  detail::Answer answer{std::move(resp->Body), resp->StatusCode, HeaderValue(*resp, "Content-Type").value_or("")};
  auto decoded = detail::Decode<Resp>(std::move(answer), "get");
  // Keeping the 2xx status here makes the failure non-transient: the service did answer, and
  // Transient accepts no 2xx.
  if (!decoded) return std::unexpected(RequestFailure{decoded.error(), resp->StatusCode});
  return std::move(*decoded);
}

}  // namespace

bool RequestFailure::Transient() const {
  // Has to come first: an expired token found during transport has status 0 and would otherwise
  // count as a missing answer.
  if (Auth()) return false;
  if (Status == 0) return !Err.is(kNotLoggedInKind);
  // So 500 and 503 are retried, while 404 and 501 are final.
  return Status == 408 || Status == 429 || (Status >= 500 && Status != 501);
}

bool RequestFailure::Auth() const {
  return Status == 401 || Status == 403 || Err.is(kNotLoggedInKind) || Err.is(kTokenExpiredKind);
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // More digits than any sensible pause would overflow; they are the longest pause anyway.
    if (value.size() > 9) return kMaxRetryAfter;
    // At most nine digits get here, so the largest value, 999999999, fits a 32-bit long. "120"
    // gives 120 seconds and "7200" is cut to 3600.
    return std::min(std::chrono::seconds(std::stol(std::string(value))), kMaxRetryAfter);
  }
  // The HTTP date form: "Wed, 21 Oct 2026 07:28:00 GMT".
  std::tm tm{};
  std::string text(value);
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // Text left over after the date makes the whole value invalid.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // The parsed fields are in GMT; mktime would read them as local time and shift the pause by the
  // zone's offset.
  auto at = std::chrono::system_clock::from_time_t(timegm(&tm));
  if (at <= now) return std::chrono::seconds(0);
  // Rounded up so that the pause never ends before the given time: 1.2 seconds left becomes 2.
  return std::min(std::chrono::ceil<std::chrono::seconds>(at - now), kMaxRetryAfter);
}

Polled<TaskPage> ListTaskPage(const base::Context& ctx, const RequestConfig& config, int page_size,
                              std::string_view page_token) {
  QueryParams query{{"page_size", std::to_string(page_size)}};
  // The first page is requested by leaving the parameter out, not by sending it empty.
  if (!page_token.empty()) query["page_token"] = std::string(page_token);
  auto resp = GetPolled<ListTasksResponse>(ctx, config, config.ApiUrl + "/tasks", query);
  if (!resp) return std::unexpected(resp.error());
  return TaskPage{std::move(resp->Tasks), std::move(resp->NextPageToken)};
}

Polled<Task> GetTaskPolled(const base::Context& ctx, const RequestConfig& config, std::string_view task_id) {
  auto resp =
      GetPolled<GetTaskResponse>(ctx, config, fmt::format("{}/tasks/{}", config.ApiUrl, PathSegment(task_id)));
  if (!resp) return std::unexpected(resp.error());
  // The explicit 200 keeps this from looking like a missing answer, which Transient would have
  // callers retry.
  if (!resp->Task) return std::unexpected(RequestFailure{base::Error("the service sent no session"), 200});
  Task task = std::move(*resp->Task);
  // An answer without the id is still about the session asked for.
  if (task.ID.empty()) task.ID = std::string(task_id);
  return task;
}

Polled<std::vector<Task>> CollectTasks(const base::Context& ctx, const RequestConfig& config, int limit,
                                       const std::function<bool(const Task&)>& keep) {
  std::vector<Task> out;
  // The service answers at most 100 a page; fewer than the usual page would mean more requests.
  int page_size = std::clamp(limit, ListPageSize(), 100);
  std::string token;
  std::set<std::string> seen_tokens;
  // A limit of zero or less returns an empty list without sending a request.
  while (static_cast<int>(out.size()) < limit) {
    auto page = ListTaskPage(ctx, config, page_size, token);
    // A failure on a later page discards the sessions gathered so far; the caller gets everything
    // asked for or an error.
    if (!page) return std::unexpected(page.error());
    for (auto& t : page->Tasks) {
      // The limit is tested first, so `keep` is not called for the rest of a page once enough are
      // kept. With a limit of 2 and matches at positions 1, 4 and 5, the fifth is never examined.
      if (static_cast<int>(out.size()) < limit && keep(t)) out.push_back(std::move(t));
    }
    // A page without sessions, or a token seen before, would only go round in circles.
    if (page->NextPageToken.empty() || page->Tasks.empty() || !seen_tokens.insert(page->NextPageToken).second) break;
    token = std::move(page->NextPageToken);
  }
  return out;
}

}  // namespace tolva::flow

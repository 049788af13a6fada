// Waiting for sessions to end: `remote wait`, and `new --wait` after the creation.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "flow/request_config.h"
#include "flow/task_pages.h"

namespace tolva::cli {

struct WaitOptions {
  std::optional<std::chrono::milliseconds> timeout;
  bool json = false;    // one JSON object per change instead of a line of text
  bool notify = false;  // bell and desktop notification on a terminal when a session ends
};

// Reads --timeout, --json and --notify from the parsed options.
base::Result<WaitOptions> WaitOptionsFromFlags();

// Polls until every session is in a final state and prints each status change on standard
// output. Succeeds when all completed; fails when one failed or was cancelled, an id is unknown,
// or the service cannot be reached for good; ends with a kTimedOutKind error when the timeout
// passes first and a kInterruptedKind error on ctrl+c.
base::Status WaitForSessions(const flow::RequestConfig& config, std::vector<std::string> ids, const WaitOptions& options);

// How often to ask: from 2 s, growing to 30 s while nothing changes, back to 2 s on a change;
// after a failure, growing pauses that never undercut the service's Retry-After.
class PollPacer {
 public:
  static constexpr std::chrono::milliseconds kFirst{2000};
  static constexpr std::chrono::milliseconds kLongest{30000};
  // Transient failures in a row before the wait gives up.
  static constexpr int kMaxFailures = 6;

  // The pause after an answer; `changed` when any session's status moved.
  std::chrono::milliseconds AfterAnswer(bool changed);
  // The pause after a failed request, or nullopt when it is no use trying again.
  std::optional<std::chrono::milliseconds> AfterFailure(const flow::RequestFailure& failure);

 private:
  std::chrono::milliseconds interval_ = kFirst;
  int failures_ = 0;
};

// What the notification says when the session the user asked for as `typed_id` ends: fixed words
// first, then that id (never one the service chose: some terminals read "9;4;..." as a progress
// report), the status and the title.
std::string NotificationText(const std::string& typed_id, const flow::Task& now);

// The bytes that ring the bell and ask the terminal for a desktop notification saying `message`:
// BEL, OSC 9 and, when `osc777`, OSC 777. Control characters in `message` are dropped.
std::string NotificationEscapes(const std::string& message, bool osc777);

// Whether the terminal in the environment shows OSC 777 notifications (VTE-based, rxvt, foot).
bool TerminalAnswersToOsc777();

}  // namespace tolva::cli

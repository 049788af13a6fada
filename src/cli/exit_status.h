// Exit statuses other than 0 and 1, chosen by the kind of the error an action returns.
#pragma once

#include "base/error.h"

namespace tolva::cli {

// The time given with --timeout passed first: 124, as timeout(1) reports it.
inline constexpr const char* kTimedOutKind = "cli.timed_out";
// The user pressed ctrl+c: 130, the status of a program ended by SIGINT.
inline constexpr const char* kInterruptedKind = "cli.interrupted";

inline constexpr int kExitTimedOut = 124;
inline constexpr int kExitInterrupted = 130;

inline int ExitStatusFor(const base::Error& err) {
  if (err.is(kInterruptedKind)) return kExitInterrupted;
  if (err.is(kTimedOutKind)) return kExitTimedOut;
  return 1;
}

}  // namespace tolva::cli

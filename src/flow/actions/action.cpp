/*
 * Guards an action's executed flag and result text with one mutex, so they can be set and read
 * from different threads; asking for the result before Start ends the program.
 */
#include "flow/actions/action.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "flow/actions/execution_record.h"

namespace tolva::flow::actions {

void ProgrammingError(std::string_view text) {
  base::log::Error(text);
  std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::abort();
}

void ExecutionRecord::Start() {
  std::lock_guard lock(mu_);
  executed_ = true;
  // A repeated run must not show the previous run's result; until SetResult is called, Result
  // returns "".
  result_.clear();
}

void ExecutionRecord::SetResult(std::string result) {
  std::lock_guard lock(mu_);
  result_ = std::move(result);
}

bool ExecutionRecord::Executed() const {
  std::lock_guard lock(mu_);
  return executed_;
}

std::string ExecutionRecord::Result() const {
  std::lock_guard lock(mu_);
  if (!executed_) ProgrammingError(kResultBeforeExecution);
  return result_;
}

}  // namespace tolva::flow::actions

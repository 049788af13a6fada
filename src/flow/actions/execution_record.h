// Whether an action has started and the result it left, readable from any thread.
#pragma once

#include <mutex>
#include <string>

#include "flow/actions/action.h"

namespace tolva::flow::actions {

class ExecutionRecord {
 public:
  // Marks the action as executed and clears any earlier result.
  void Start();
  void SetResult(std::string result);
  bool Executed() const;
  // The result; asking before Start stops the program (see ProgrammingError).
  std::string Result() const;

 private:
  mutable std::mutex mu_;
  bool executed_ = false;
  std::string result_;
};

// An action that records its result and reports the same text to the user and to the agent.
class RecordedAction : public Action {
 public:
  std::string GetExecutionResult() const override { return record_.Result(); }
  std::string GetExecutionResultForModel() const override { return record_.Result(); }

 protected:
  ExecutionRecord record_;
};

}  // namespace tolva::flow::actions

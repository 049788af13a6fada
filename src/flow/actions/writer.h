// The progress record of one action execution, shared by the action that fills it and the
// interface that shows it. Every access takes the writer's lock, so a reader always sees an
// output and a done flag that belong together.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"

namespace tolva::flow::actions {

class ActionExecutionWriter {
 public:
  struct State {
    std::string Output;  // the whole output so far; the final result once Done
    std::optional<base::Error> Err;
    bool Done = false;
  };

  ActionExecutionWriter() = default;
  ActionExecutionWriter(const ActionExecutionWriter&) = delete;
  ActionExecutionWriter& operator=(const ActionExecutionWriter&) = delete;
  virtual ~ActionExecutionWriter() = default;

  // A writer that is already done with `output`, without its escape sequences and control
  // characters (newline and tab stay).
  static std::shared_ptr<ActionExecutionWriter> Finished(std::string output);

  State Read() const;
  std::string Output() const;
  bool Done() const;
  std::optional<base::Error> Err() const;

  // Replaces the output while the action runs; ignored once done.
  void SetOutput(std::string output);
  void SetErr(base::Error err);
  // Stores the final output and marks the writer done; later calls change nothing.
  void Finish(std::string output);

  // How many times the output or the state changed so far.
  uint64_t Changes() const;
  // Blocks until the change count differs from `seen` or `until` passes; returns the count.
  // Becoming done is a change, so a reader never sleeps past the end.
  uint64_t WaitForChange(uint64_t seen, std::chrono::steady_clock::time_point until) const;
  // Blocks until the writer is done or `until` passes; returns Done().
  bool WaitUntilDone(std::chrono::steady_clock::time_point until) const;

 protected:
  // The output as it stands; the caller holds mu_. Writers whose output is built from parts
  // override it to build it only when somebody reads it.
  virtual std::string outputLocked() const { return output_; }
  // Called once, under mu_, when the writer becomes done.
  virtual void finishedLocked() {}
  // Counts a change and wakes the waiting readers; the caller holds mu_.
  void changedLocked();

  mutable std::mutex mu_;
  std::string output_;
  std::optional<base::Error> err_;
  bool done_ = false;

 private:
  mutable std::condition_variable changed_;
  uint64_t changes_ = 0;
};

}  // namespace tolva::flow::actions

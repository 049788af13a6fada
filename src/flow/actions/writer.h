// The progress record of one action execution, shared by the action that fills it and the
// interface that shows it. Every access takes the writer's lock, so a reader always sees an
// output and a done flag that belong together.
#pragma once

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

  // A writer that is already done with `output`.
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

 protected:
  // The output as it stands; the caller holds mu_. Writers whose output is built from parts
  // override it to build it only when somebody reads it.
  virtual std::string outputLocked() const { return output_; }
  // Called once, under mu_, when the writer becomes done.
  virtual void finishedLocked() {}

  mutable std::mutex mu_;
  std::string output_;
  std::optional<base::Error> err_;
  bool done_ = false;
};

}  // namespace tolva::flow::actions

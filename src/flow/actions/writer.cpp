/*
 * Keeps an action's output, error and done flag under one mutex and wakes waiting readers through
 * a condition variable. Each recorded change passes through changedLocked, whose counter
 * WaitForChange compares with the caller's last value. Finish settles the output, after which
 * SetOutput and Finish return early.
 */
#include "flow/actions/writer.h"

#include "styling/ansi.h"

namespace tolva::flow::actions {

std::shared_ptr<ActionExecutionWriter> ActionExecutionWriter::Finished(std::string output) {
  auto writer = std::make_shared<ActionExecutionWriter>();
  // What is shown here quotes the agent (a search summary, the paths it named): none of it may
  // reach the terminal as a sequence, colours included.
  writer->Finish(styling::StripTerminalControls(output));
  return writer;
}

ActionExecutionWriter::State ActionExecutionWriter::Read() const {
  // One lock covers all three fields; separate Output() and Done() calls could have a Finish fall
  // between them.
  std::lock_guard lock(mu_);
  return State{outputLocked(), err_, done_};
}

std::string ActionExecutionWriter::Output() const {
  std::lock_guard lock(mu_);
  return outputLocked();
}

bool ActionExecutionWriter::Done() const {
  std::lock_guard lock(mu_);
  return done_;
}

std::optional<base::Error> ActionExecutionWriter::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

void ActionExecutionWriter::SetOutput(std::string output) {
  std::lock_guard lock(mu_);
  if (done_) return;
  output_ = std::move(output);
  changedLocked();
}

void ActionExecutionWriter::SetErr(base::Error err) {
  std::lock_guard lock(mu_);
  err_ = std::move(err);
  changedLocked();
}

void ActionExecutionWriter::Finish(std::string output) {
  std::lock_guard lock(mu_);
  if (done_) return;
  output_ = std::move(output);
  done_ = true;
  // Runs after output_ and done_ are set, so an override may free the parts the output was built
  // from.
  finishedLocked();
  changedLocked();
}

void ActionExecutionWriter::changedLocked() {
  ++changes_;
  changed_.notify_all();
}

uint64_t ActionExecutionWriter::Changes() const {
  std::lock_guard lock(mu_);
  return changes_;
}

uint64_t ActionExecutionWriter::WaitForChange(uint64_t seen, std::chrono::steady_clock::time_point until) const {
  std::unique_lock lock(mu_);
  // The predicate also catches a change made before the wait: with seen 3 and changes_ at 4 it
  // returns 4 at once. On a timeout the result equals `seen`.
  changed_.wait_until(lock, until, [&] { return changes_ != seen; });
  return changes_;
}

bool ActionExecutionWriter::WaitUntilDone(std::chrono::steady_clock::time_point until) const {
  std::unique_lock lock(mu_);
  changed_.wait_until(lock, until, [&] { return done_; });
  return done_;
}

}  // namespace tolva::flow::actions

// Work the model's Update starts and may give up: a request, a fetch, a git run, an action. Its
// context ends on cancel() and when the program stops, so nothing outlives the program; its id
// travels with the answer, so the model tells the answer it waits for from a late one of work it
// gave up or replaced.
#pragma once

#include <cstdint>

#include "base/context.h"

namespace tolva::term {

class Operation {
 public:
  // No operation: id 0, answers nothing, and its context never ends (it is not for work).
  Operation() = default;

  const base::Context& context() const { return ctx_; }
  uint64_t id() const { return id_; }
  // Under way: started, not cancelled, and the program still runs.
  bool running() const { return id_ != 0 && !ctx_.done(); }
  // Whether an answer tagged `id` is this operation's. A cancelled operation still answers its
  // own id (the answer that says it was given up); one that was replaced does not.
  bool answers(uint64_t id) const { return id_ != 0 && id == id_; }
  // Ends the work early. No effect on no operation, or once it ended.
  void cancel() const {
    if (id_ != 0) ctx_.cancel();
  }
  // Cancels it and forgets it: its late answers are not awaited any more.
  void reset() {
    cancel();
    *this = Operation();
  }

 private:
  friend Operation NewOperation();
  Operation(base::Context ctx, uint64_t id) : ctx_(std::move(ctx)), id_(id) {}

  base::Context ctx_;
  uint64_t id_ = 0;
};

// A new operation with a fresh id. On the loop thread the program's context is its parent, so
// it ends with the program.
Operation NewOperation();

}  // namespace tolva::term

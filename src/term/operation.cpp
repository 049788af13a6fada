/*
 * Numbers cancellable operations from one process-wide counter.
 */
#include "term/operation.h"

#include <atomic>

#include "term/commands.h"

namespace tolva::term {

Operation NewOperation() {
  static std::atomic<uint64_t> last{0};
  // Pre-increment makes the first id 1; 0 means none.
  return Operation(base::Context::WithCancel(CommandContext()), ++last);
}

}  // namespace tolva::term

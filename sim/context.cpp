/*
 * Builds the simulator's shared state and logs a failed save instead of reporting it, so callers
 * carry on.
 */
#include "sim/context.h"

#include "base/log.h"

namespace tolva::sim {

// The store reads the path from the member, because opts is already moved from; this needs options
// declared before store.
SimContext::SimContext(Options opts) : options(std::move(opts)), store(options.statePath) {}

std::string SimContext::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port.load()); }

void SimContext::Persist() {
  if (auto st = store.Save(); !st) base::log::Error("failed to save the state file", "err", st.error());
}

}  // namespace tolva::sim

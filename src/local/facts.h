// The refresher's stored values.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "local/local.h"

namespace tolva::local::detail {

struct Facts {
  std::mutex mu;  // guards the texts below; held only to copy them in or out
  GitInfo git;

  std::atomic<bool> treeAvailable{false};
  std::atomic<bool> gitAvailable{false};
};

// Never destroyed: the tasks may still be running while the process exits.
Facts& TheFacts();
// The process's system brief; never destroyed either, for the same reason.
briefCache& TheBrief();

}  // namespace tolva::local::detail

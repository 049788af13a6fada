// The refresher's stored values and the gate that keeps the git task out of process exit.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "local/local.h"

namespace tolva::local::detail {

struct Facts {
  std::mutex mu;  // guards the texts below; held only to copy them in or out
  std::string systemBrief;
  GitInfo git;

  std::atomic<bool> treeAvailable{false};
  std::atomic<bool> gitAvailable{false};

  // Held by the git task while it runs queries that read the deployment settings, which are
  // destroyed when the process exits; see daemon.cpp.
  std::mutex settingsGate;
};

// Never destroyed: the tasks may still be running while the process exits.
Facts& TheFacts();

}  // namespace tolva::local::detail

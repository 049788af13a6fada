// What every part of the sim shares: options, state, test hooks and the code host.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "sim/conversation.h"
#include "sim/faults.h"
#include "sim/githost.h"
#include "sim/oauth.h"
#include "sim/options.h"
#include "sim/release.h"
#include "sim/state.h"

namespace tolva::sim {

struct SimContext {
  explicit SimContext(Options opts);

  Options options;
  Store store;
  FaultTable faults;
  RequestLog requests;
  ConversationScript script;
  AuthControl auth;
  std::unique_ptr<GitHost> githost;
  std::unique_ptr<ReleaseServer> release;
  std::filesystem::path scratchDir;  // temporary work trees of the simulated agent
  std::atomic<int> port{0};
  std::atomic<bool> stopping{false};  // ends endless streams on shutdown

  // http://127.0.0.1:<port>, without a trailing slash.
  std::string BaseUrl() const;
  // Saves the state file, logging (not failing) when that is impossible.
  void Persist();
};

}  // namespace tolva::sim

// The sim's records: sessions ("tasks" on the wire) with their timelines, and OAuth grants.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tolva::sim {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// One entry of a session's history. It becomes visible at `visibleAt`; the simulated agent
// writes a whole timeline ahead, so reading a session never needs a background thread.
struct Step {
  std::string id;
  TimePoint visibleAt;
  nlohmann::json agentActivity;  // null when this is a user step
  nlohmann::json userActivity;   // null when this is an agent step
  std::string status;            // the session's status from this step on; empty: unchanged
};

struct Task {
  std::string id;
  std::string user;
  std::string title;
  std::string description;
  std::string sourceId;
  std::string startingBranch;
  std::string origin;
  nlohmann::json agentConfig = nlohmann::json::object();
  int64_t creatorId = 0;
  TimePoint createdAt;
  std::string initialStatus = "QUEUED";
  std::vector<Step> steps;  // ordered by visibleAt
  bool conversation = false;
};

// What a session looks like at a moment: its visible steps and derived status and times.
struct TaskView {
  std::vector<const Step*> steps;
  std::string status;
  TimePoint updatedAt;
  std::optional<TimePoint> completedAt;
};
TaskView ViewAt(const Task& task, TimePoint now);

// An access token as the identity provider issued it.
struct AccessGrant {
  std::string user;
  std::string scope;
  TimePoint expiry;
};

struct RefreshGrant {
  std::string user;
  std::string scope;
  std::string clientId;
};

// An authorization code waiting to be exchanged.
struct CodeGrant {
  std::string user;
  std::string clientId;
  std::string redirectUri;
  std::string scope;
  std::string challenge;
  std::string challengeMethod;
  TimePoint expiry;
};

}  // namespace tolva::sim

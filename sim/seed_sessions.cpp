#include "sim/seed_sessions.h"

#include <future>
#include <vector>

#include "base/log.h"
#include "sim/api.h"
#include "sim/context.h"

namespace tolva::sim {

void SeedSessions(SimContext& sim) {
  using namespace std::chrono;
  struct Seed {
    const char* description;
    const char* sourceId;
    hours age;
    bool fail;
  };
  const Seed seeds[] = {
      {"Add a spinner to the loading screen\n\nUse the spinner from the feature branch.", "github/acme/widgets",
       hours(49), false},
      {"Upgrade flask to 3.0", "github/acme/legacy-api", hours(26), true},
      {"Sketch a README for a new command-line tool", "", hours(3), false},
      {"Write unit tests for the request handler", "github/acme/legacy-api", hours(0), false},
  };
  // Each seed session makes a real git change; doing them side by side keeps start-up short.
  std::vector<std::future<void>> pending;
  for (const auto& s : seeds) pending.push_back(std::async(std::launch::async, [&sim, s] {
    nlohmann::json req = {{"description", s.description},
                          {"agentConfig", {{"agentName", "wendle"}, {"planApprovalWaitTime", "5s"}}},
                          {"metadata", {{"taskOrigin", "TASK_ORIGIN_USER_CLI_ASYNC"}}},
                          {"simulateFailure", s.fail}};
    if (*s.sourceId) req["sourceId"] = s.sourceId;
    auto id = CreateSession(sim, sim.options.user, req, Clock::now() - s.age);
    if (!id) base::log::Error("failed to seed a session", "err", id.error());
  }));
  for (auto& p : pending) p.get();
}

}  // namespace tolva::sim

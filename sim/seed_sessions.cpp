#include "sim/seed_sessions.h"

#include <future>
#include <vector>

#include "base/log.h"
#include "sim/agent.h"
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
    AgentScript script = {};
  };
  // A PNG's signature and header: a file git can only carry in its binary form.
  const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
  const std::string icon(png, sizeof png - 1);
  const Seed seeds[] = {
      {"Add a spinner to the loading screen\n\nUse the spinner from the feature branch.", "github/acme/widgets",
       hours(49), false},
      {"Upgrade flask to 3.0", "github/acme/legacy-api", hours(26), true},
      {"Sketch a README for a new command-line tool", "", hours(3), false},
      {"Write unit tests for the request handler", "github/acme/legacy-api", hours(0), false},
      // Started before the repository's latest commit, which changed the same line: the patch
      // conflicts with the branch as it is now.
      {"Greet the user by name in hello.sh", "github/octo-org/hello-world", hours(8), false,
       {"HEAD~1", {{"hello.sh", "#!/bin/sh\necho \"Hello, ${1:-world}\"\n"}}}},
      // Changes the line of main.c that users tend to edit, and shows a rename, a deletion and a
      // binary file.
      {"Print the version at start-up\n\nAlso rename the Makefile to GNUmakefile, drop .gitignore and add an icon.",
       "github/acme/widgets", hours(6), false,
       {"",
        {{"src/main.c",
          "#include <stdio.h>\n\n#define VERSION \"1.1\"\n\nint main(void) {\n  printf(\"widgets %s\\n\", VERSION);\n"
          "  return 0;\n}\n"},
         {"Makefile", std::nullopt, "GNUmakefile"},
         {".gitignore", std::nullopt, ""},
         {"assets/icon.png", icon, ""}}}},
  };
  // Each seed session makes a real git change; doing them side by side keeps start-up short.
  std::vector<std::future<void>> pending;
  for (const auto& s : seeds) pending.push_back(std::async(std::launch::async, [&sim, s] {
    nlohmann::json req = {{"description", s.description},
                          {"agentConfig", {{"agentName", "wendle"}, {"planApprovalWaitTime", "5s"}}},
                          {"metadata", {{"taskOrigin", "TASK_ORIGIN_USER_CLI_ASYNC"}}},
                          {"simulateFailure", s.fail}};
    if (*s.sourceId) req["sourceId"] = s.sourceId;
    auto id = CreateSession(sim, sim.options.user, req, Clock::now() - s.age, &s.script);
    if (!id) base::log::Error("failed to seed a session", "err", id.error());
  }));
  for (auto& p : pending) p.get();
}

}  // namespace tolva::sim

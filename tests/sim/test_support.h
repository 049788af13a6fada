// Small helpers shared by the sim's process tests.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/sim_process.h"

namespace tolva::sim::testing {

// A temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct CmdResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a program with an argument list in `cwd`, feeding `input`; git sees no user configuration.
CmdResult RunCmd(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = {});

Headers Bearer(const std::string& token);

// Polls GET /tasks/<id> until its status is one of `statuses` (or 60 s pass); returns the task.
nlohmann::json WaitForStatus(const SimProcess& sim, const std::string& token, const std::string& id,
                             const std::vector<std::string>& statuses);

// The diff the client would show: the last cumulative patch or commit patch in the steps.
std::string LatestDiff(const nlohmann::json& steps);

// Parses a redirect's Location query into its decoded parameters.
std::map<std::string, std::string> LocationParams(const SimResponse& res);

// Form-encodes pairs.
std::string Form(const std::vector<std::pair<std::string, std::string>>& pairs);

// The default OAuth client the sim accepts.
std::string ClientId();
std::string ClientSecret();
std::string Scope();

}  // namespace tolva::sim::testing

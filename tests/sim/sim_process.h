// SimProcess: a tolva-sim child process for integration tests.
//
//   tolva::sim::testing::SimProcess sim;                 // starts `tolva-sim --port 0`
//   std::string token = sim.MintToken();                 // an access token of the demo account
//   auto res = sim.Get("/v1/rindle/sources", {{"Authorization", "Bearer " + token}});
//   for (auto& [k, v] : sim.ClientEnv()) setenv(k.c_str(), v.c_str(), 1);  // point the client at it
//
// Each instance runs on its own free port with its own temporary directory (removed by the
// destructor, which also stops the process), so tests may run in parallel. Failures to
// start throw std::runtime_error with the sim's standard error. The demo account starts
// with a few example sessions; pass "--no-seed-sessions" for an empty one. The sim accepts
// the build's OAuth client id, secret and scope, so those settings need no override.
#pragma once

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tolva::sim::testing {

// One HTTP exchange. `error` is set (and `status` is 0) when no response arrived.
struct SimResponse {
  int status = 0;
  std::string body;
  std::multimap<std::string, std::string> headers;
  std::string error;

  // First value of a header, ignoring letter case; "" when absent.
  std::string Header(const std::string& name) const;
  // The body parsed as JSON (null when it is not JSON).
  nlohmann::json Json() const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class SimProcess {
 public:
  // Starts the sim with `extraArgs` added to `--port 0 --step-ms 20 --frame-ms 5`
  // (later options win, so "--step-ms", "500" overrides the default).
  explicit SimProcess(std::vector<std::string> extraArgs = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string BaseUrl() const;
  // The API base URL: BaseUrl() + "/v1/rindle".
  std::string ApiUrl() const;
  // The temporary directory the sim runs in (its data directory is below it).
  const std::string& Dir() const { return dir_; }
  // The TOLVA_* deployment settings that point a client at this sim (API, web, code host,
  // OAuth endpoints, manual-code page, update metadata, fun endpoints).
  std::vector<std::pair<std::string, std::string>> ClientEnv() const;

  // Plain HTTP to the sim; `path` starts with "/" and may carry a query. Redirects are not followed.
  SimResponse Get(const std::string& path, const Headers& headers = {}) const;
  SimResponse Post(const std::string& path, const std::string& body,
                   const std::string& contentType = "application/json", const Headers& headers = {}) const;
  SimResponse Delete(const std::string& path) const;

  // Admin shortcuts (see sim/README.md). MintToken returns a fresh access token for `user`
  // (empty: the account with connected repositories) valid for `expiresIn` seconds.
  std::string MintToken(const std::string& user = "", int expiresIn = 3600) const;
  // Adds a fault, e.g. {"path": "/v1/rindle/tasks", "kind": "status", "status": 503}.
  void AddFault(const nlohmann::json& fault) const;
  // The recorded requests whose path matches `path` (a trailing * matches a prefix), oldest first.
  std::vector<nlohmann::json> Requests(const std::string& path, const std::string& method = "") const;

  // Stops the process now (SIGTERM, then SIGKILL if it lingers for 10 s); the directory
  // stays until destruction, so a new SimProcess can reuse a --state file in it. Returns
  // true when the sim ended by itself with status 0 (false also when it was not running).
  bool Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
  bool ownsDir_ = true;
};

// The path of the tolva-sim executable this test build uses.
std::string SimBinary();

}  // namespace tolva::sim::testing

/*
 * Lets tests run child programs, talk to the sim and reduce the answers to plain values they can
 * compare. RunCmd starts a process under a fixed git environment, WaitForStatus polls the sim with
 * the header that Bearer builds, and LatestDiff and LocationParams pick strings out of replies.
 * The functions share no state; TempDir alone holds a resource, the directory it deletes when
 * destroyed.
 */
#include "test_support.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/settings.h"
#include "sim/http.h"
#include "sim/process.h"

namespace tolva::sim::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the template has to be a writable string,
  // and path_ is copied only after the call.
  std::string templ = (std::filesystem::temp_directory_path() / "tolva-sim-case-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which matters because an exception
  // leaving a destructor would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

CmdResult RunCmd(const std::vector<std::string>& args, const std::string& cwd, const std::string& input) {
  ProcessSpec spec;
  spec.args = args;
  spec.cwd = cwd;
  spec.input = input;
  spec.timeoutMs = 120000;  // a hung child fails the test instead of hanging it
  // With system and global configuration switched off, git has no identity to commit with, so name
  // and email come from here. Prompts are disabled so that git fails instead of waiting for an
  // answer.
  spec.env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}, {"GIT_TERMINAL_PROMPT", "0"},
              {"GIT_AUTHOR_NAME", "Test"}, {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
              {"GIT_COMMITTER_NAME", "Test"}, {"GIT_COMMITTER_EMAIL", "test@example.invalid"}};
  auto r = RunProcess(spec);
  // A process that could not be run is folded into the same result type: exit code -1, with the
  // reason in err.
  if (!r) return CmdResult{-1, "", r.error().message()};
  return CmdResult{r->exitCode, r->out, r->err};
}

Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

nlohmann::json WaitForStatus(const SimProcess& sim, const std::string& token, const std::string& id,
                             const std::vector<std::string>& statuses) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  nlohmann::json task;
  while (std::chrono::steady_clock::now() < deadline) {
    auto res = sim.Get("/v1/rindle/tasks/" + id, Bearer(token));
    if (res.status == 200) {
      task = res.Json().at("task");
      for (const auto& s : statuses)
        if (task.value("taskStatus", "") == s) return task;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On timeout this is the last task seen, in whatever status, or JSON null if no poll returned
  // 200, so callers must still check the status.
  return task;
}

std::string LatestDiff(const nlohmann::json& steps) {
  std::string diff;
  // Later steps overwrite earlier ones, and a matching patch without a unidiff resets the result
  // to empty.
  for (const auto& s : steps) {
    if (!s.contains("agentActivity")) continue;
    const auto& a = s["agentActivity"];
    if (a.contains("planStepProgressUpdated") && a["planStepProgressUpdated"].contains("cumulativePatch"))
      diff = a["planStepProgressUpdated"]["cumulativePatch"].value("unidiff", "");
    else if (a.contains("taskCompleted") && a["taskCompleted"].contains("commit"))
      diff = a["taskCompleted"]["commit"]["patch"].value("unidiff", "");
  }
  return diff;
}

std::map<std::string, std::string> LocationParams(const SimResponse& res) {
  std::map<std::string, std::string> out;
  std::string loc = res.Header("Location");
  size_t q = loc.find('?');
  if (q == std::string::npos) return out;
  std::string query = loc.substr(q + 1);
  size_t start = 0;
  // Pairs are split before decoding, so an encoded & or = inside a value does not separate
  // anything: "code=a%26b&state=x+y" gives code "a&b" and state "x y".
  while (start < query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    auto decode = [](const std::string& s) {
      std::string o;
      for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
          o += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          o += s[i] == '+' ? ' ' : s[i];
        }
      }
      return o;
    };
    // A key without = maps to an empty string, and a repeated key keeps its last value.
    out[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

std::string Form(const std::vector<std::pair<std::string, std::string>>& pairs) { return FormEncode(pairs); }

std::string ClientId() { return base::DefaultSettings().OAuthClientId; }
std::string ClientSecret() { return base::DefaultSettings().OAuthClientSecret; }
std::string Scope() { return base::DefaultSettings().OAuthScope; }

}  // namespace tolva::sim::testing

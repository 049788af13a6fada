/*
 * Gives a test a running local service, a scratch home directory with a stored sign-in, and
 * helpers that run the real tolva and git programs against them. The constructor mints a token and
 * then writes it to the file under the home directory, so commands run signed in until SignOut()
 * removes that file. Tasks() asks the service directly with the token kept in memory, so it does
 * not depend on the file.
 */
#include "e2e_fixture.h"

#include "testing/temp_dir.h"

namespace tolva::e2e {

namespace fs = std::filesystem;

E2E::E2E() : sim_({"--step-ms", "5"}) {
  token_ = sim_.MintToken();
  // Without a session bus the sign-in lives in the fallback file.
  fs::create_directories(home_ / ".tolva/cache");
  // The expiry lies far ahead, so the stored token does not count as expired during a test.
  nlohmann::ordered_json stored = {{"access_token", token_}, {"token_type", "Bearer"}, {"expiry", "2099-01-01T00:00:00Z"}};
  testing::WriteFile(home_ / ".tolva/cache/oauth_creds.json", stored.dump());
  fs::permissions(home_ / ".tolva/cache/oauth_creds.json", fs::perms::owner_read | fs::perms::owner_write);
}

testing::ProcessResult E2E::Tolva(const std::vector<std::string>& args, const std::string& cwd, const std::string& input) {
  testing::ProcessOptions opts;
  opts.env = sim_.ClientEnv();
  opts.env.emplace_back("HOME", home_.str());
  opts.env.emplace_back("TOLVA_UPDATE_URL", "");
  opts.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  opts.input = input;
  // Standard input is closed after the text so that a reader sees its end.
  opts.close_stdin = !input.empty();
  opts.cwd = cwd.empty() ? home_.str() : cwd;
  std::vector<std::string> argv{TOLVA_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunProcess(argv, opts);
}

std::string E2E::Git(const std::vector<std::string>& args, const std::string& cwd) {
  // The scratch home has no git configuration, so the identity is given on the command line.
  std::vector<std::string> argv{"git", "-c", "user.name=Test", "-c", "user.email=test@example.com"};
  argv.insert(argv.end(), args.begin(), args.end());
  testing::ProcessOptions opts;
  opts.cwd = cwd;
  opts.env = {{"HOME", home_.str()}, {"GIT_TERMINAL_PROMPT", "0"}};
  auto r = testing::RunProcess(argv, opts);
  EXPECT_EQ(r.status, 0) << "git " << args.front() << ": " << r.err;
  return r.out;
}

fs::path E2E::Clone(const std::string& full_name, const std::string& dir) {
  Git({"clone", "-q", sim_.BaseUrl() + "/" + full_name + ".git", dir}, home_.str());
  return home_ / dir;
}

void E2E::SignOut() { fs::remove(home_ / ".tolva/cache/oauth_creds.json"); }

std::vector<nlohmann::json> E2E::Tasks() {
  auto res = sim_.Get("/v1/rindle/tasks?page_size=100", {{"Authorization", "Bearer " + token_}});
  nlohmann::json body = res.Json();
  std::vector<nlohmann::json> out;
  for (auto& t : body["tasks"]) out.push_back(t);
  return out;
}

std::string E2E::TaskId(const std::string& text) {
  for (auto& t : Tasks()) {
    if (t.value("description", "").find(text) != std::string::npos) return t["id"].get<std::string>();
  }
  // Records a failure without stopping the test, which goes on with an empty id.
  ADD_FAILURE() << "no task mentions " << text;
  return "";
}

void E2E::ServePatch(const std::string& id, const std::string& patch) {
  nlohmann::json step = {
      {"agentActivity", {{"planStepProgressUpdated", {{"planStepId", "1"}, {"cumulativePatch", {{"unidiff", patch}}}}}}}};
  nlohmann::json body = {{"activitySteps", nlohmann::json::array({step})}};
  // A fault with status 200 is an ordinary answer with a body of the test's choosing.
  sim_.AddFault({{"path", "/v1/rindle/tasks/" + id + "/activities"}, {"kind", "status"}, {"status", 200},
                 {"body", body.dump()}, {"contentType", "application/json"}});
}

}  // namespace tolva::e2e

/*
 * Runs tolva-sim as a child process and talks to it over loopback HTTP. The constructor spawns it
 * with standard output on a pipe, and the first line it prints gives the port that later requests
 * use. Get, Post and Delete report a failed connection inside the SimResponse, while the admin
 * helpers built on them throw unless the status is 200. The process id ties start and end
 * together: it is positive while a child must still be waited for, and Stop resets it to -1, so
 * the destructor can call Stop again.
 */
#include "sim/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tolva::sim::testing {

namespace {

// Limits the wait for the whole first line, not for each read.
constexpr auto kStartTimeout = std::chrono::seconds(20);

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads the first line from `fd` within the start time-out.
std::string ReadFirstLine(int fd) {
  // The loop ends at a newline, the deadline, end of file or an error. In the last three cases the
  // caller gets what has arrived so far and its prefix check decides.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    // A signal only interrupts the wait; the next round works out the remaining time afresh, so
    // the deadline stays put.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[256];
    ssize_t r = read(fd, buf, sizeof buf);
    if (r <= 0) break;
    line.append(buf, static_cast<size_t>(r));
  }
  // Without a newline find() gives npos and the whole text is returned.
  return line.substr(0, line.find('\n'));
}

httplib::Headers ToHeaders(const Headers& h) { return {h.begin(), h.end()}; }

SimResponse FromResult(const httplib::Result& r) {
  SimResponse out;
  // A failed request holds no response to read from, so the status stays 0 and only the error text
  // is set.
  if (!r) {
    out.error = httplib::to_string(r.error());
    return out;
  }
  out.status = r->status;
  out.body = r->body;
  out.headers = {r->headers.begin(), r->headers.end()};
  return out;
}

httplib::Client MakeClient(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(10);
  c.set_read_timeout(60);
  // Tests need to see the 302 itself to read its Location header.
  c.set_follow_location(false);
  return c;
}

}  // namespace

std::string SimBinary() {
  // A variable that is set but empty counts as unset and falls back to the path compiled in.
  if (const char* env = std::getenv("TOLVA_SIM_BINARY"); env && *env) return env;
  return TOLVA_SIM_PATH;
}

std::string SimResponse::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

nlohmann::json SimResponse::Json() const {
  // The last argument turns exceptions off: bad JSON gives a discarded value, which becomes null
  // below.
  auto j = nlohmann::json::parse(body, nullptr, false);
  return j.is_discarded() ? nlohmann::json(nullptr) : j;
}

SimProcess::SimProcess(std::vector<std::string> extraArgs) {
  std::string templ = (std::filesystem::temp_directory_path() / "tolva-sim-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string, and dir_ can be set
  // only afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary directory for tolva-sim");
  dir_ = templ;
  std::vector<std::string> args = {SimBinary(), "--port", "0", "--step-ms", "20", "--frame-ms", "5",
                                   "--data-dir", dir_ + "/data"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `args`, which must not change until the spawn is
  // done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps both pipe ends out of other children started meanwhile. The copy made by
  // dup2 as descriptor 1 does not inherit the flag, so the sim keeps its output.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe for tolva-sim");
  std::string errPath = dir_ + "/sim.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Standard error goes to a file, which cannot fill up and block the sim as an unread pipe would,
  // and which can still be read after it exits.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // This happens in the child before the program is executed, so a relative binary path would be
  // looked up from dir_.
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end. Otherwise a sim that dies early would never cause end
  // of file, and ReadFirstLine would wait the full 20 s.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  }
  std::string line = ReadFirstLine(out[0]);
  close(out[0]);  // the sim prints nothing else on standard output
  const std::string prefix = "tolva-sim listening on http://127.0.0.1:";
  if (!line.starts_with(prefix)) {
    // The destructor does not run when a constructor throws, so the child has to be stopped here.
    Stop();
    throw std::runtime_error("tolva-sim did not start; first line: \"" + line + "\"; stderr: " + ReadAll(errPath));
  }
  port_ = std::stoi(line.substr(prefix.size()));
}

SimProcess::~SimProcess() {
  // Stopping comes first so that the error file is complete when it is read.
  Stop();
  // Sanitizer reports of the sim would otherwise vanish with its directory.
  std::string err = ReadAll(dir_ + "/sim.stderr");
  if (err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos)
    std::fprintf(stderr, "tolva-sim reported problems:\n%s\n", err.c_str());
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  if (ownsDir_) std::filesystem::remove_all(dir_, ec);
}

bool SimProcess::Stop() {
  // The guard also protects kill(): a pid of -1 would signal every process the user may signal,
  // and 0 the whole process group.
  if (pid_ <= 0) return false;
  kill(pid_, SIGTERM);
  int status = 0;
  // 1000 rounds of 10 ms give the sim about 10 s. waitpid returns 0 while it is still running.
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  // SIGKILL cannot be ignored, so this blocking wait ends, and it clears the zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

std::string SimProcess::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string SimProcess::ApiUrl() const { return BaseUrl() + "/v1/rindle"; }

std::vector<std::pair<std::string, std::string>> SimProcess::ClientEnv() const {
  std::string b = BaseUrl();
  return {{"TOLVA_API_URL", b + "/v1/rindle"},
          {"TOLVA_WEB_URL", b},
          {"TOLVA_DOCS_URL", b + "/docs"},
          {"TOLVA_CODE_HOST_URL", b + "/"},
          {"TOLVA_AUTHCODE_URL", b + "/authcode.html"},
          {"TOLVA_OAUTH_AUTH_URL", b + "/o/oauth2/auth"},
          {"TOLVA_OAUTH_TOKEN_URL", b + "/o/oauth2/token"},
          {"TOLVA_UPDATE_URL", b + "/tolva-cli/latest/metadata.yaml"},
          {"TOLVA_COMIC_URL", b + "/fun/comic"},
          {"TOLVA_SPECIES_URL", b + "/fun/species"},
          {"TOLVA_ANIMATION_URL", b + "/fun/animation"}};
}

SimResponse SimProcess::Get(const std::string& path, const Headers& headers) const {
  auto c = MakeClient(port_);
  return FromResult(c.Get(path, ToHeaders(headers)));
}

SimResponse SimProcess::Post(const std::string& path, const std::string& body, const std::string& contentType,
                             const Headers& headers) const {
  auto c = MakeClient(port_);
  return FromResult(c.Post(path, ToHeaders(headers), body, contentType));
}

SimResponse SimProcess::Delete(const std::string& path) const {
  auto c = MakeClient(port_);
  return FromResult(c.Delete(path));
}

std::string SimProcess::MintToken(const std::string& user, int expiresIn) const {
  nlohmann::json req = {{"expiresIn", expiresIn}};
  if (!user.empty()) req["user"] = user;
  auto res = Post("/_sim/tokens", req.dump());
  // One of the two texts is normally empty: the error when a response arrived, the body when none
  // did.
  if (res.status != 200) throw std::runtime_error("minting a token failed: " + res.error + res.body);
  return res.Json().at("access_token").get<std::string>();
}

void SimProcess::AddFault(const nlohmann::json& fault) const {
  auto res = Post("/_sim/faults", fault.dump());
  if (res.status != 200) throw std::runtime_error("adding a fault failed: " + res.error + res.body);
}

std::vector<nlohmann::json> SimProcess::Requests(const std::string& path, const std::string& method) const {
  httplib::Params p = {{"path", path}, {"limit", "500"}};
  if (!method.empty()) p.emplace("method", method);
  // The values are percent-encoded, so a path that contains & or = stays one parameter.
  auto res = Get("/_sim/requests?" + httplib::detail::params_to_query_str(p));
  if (res.status != 200) throw std::runtime_error("reading requests failed: " + res.error + res.body);
  return res.Json().at("requests").get<std::vector<nlohmann::json>>();
}

}  // namespace tolva::sim::testing

#include "sim/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

extern char** environ;

namespace tolva::sim {

namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void CloseEnd(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
};

std::vector<std::string> BuildEnv(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

base::Result<ProcessResult> RunProcess(const ProcessSpec& spec) {
  if (spec.args.empty()) return base::Fail("no program to run");
  Pipe in, out, err;
  if (pipe2(in.fd, O_CLOEXEC) != 0 || pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0)
    return std::unexpected(base::ErrnoError("failed to create pipes", errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The sim blocks SIGINT/SIGTERM for its signal thread; children start with a clean mask.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> envStrings = BuildEnv(spec.env);
  std::vector<char*> argv, envp;
  for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, spec.args[0].c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(base::ErrnoError("failed to start " + spec.args[0], rc));
  in.CloseEnd(0);
  out.CloseEnd(1);
  err.CloseEnd(1);

  ProcessResult result;
  size_t written = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.timeoutMs);
  bool killed = false;
  if (spec.input.empty()) in.CloseEnd(1);
  else fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  while (out.fd[0] >= 0 || err.fd[0] >= 0 || in.fd[1] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
    if (in.fd[1] >= 0) fds[n++] = {in.fd[1], POLLOUT, 0};
    int wait = -1;
    if (spec.timeoutMs > 0 && !killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(pid, SIGKILL);
        killed = true;
        in.CloseEnd(1);
      } else {
        wait = static_cast<int>(left.count());
      }
    }
    int ready = poll(fds, static_cast<nfds_t>(n), wait);
    if (ready == 0) continue;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.fd[1]) {
        ssize_t w = write(in.fd[1], spec.input.data() + written, spec.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) in.CloseEnd(1);
        else if (written == spec.input.size()) in.CloseEnd(1);
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == out.fd[0] ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (fds[i].fd == out.fd[0]) out.CloseEnd(0);
        else err.CloseEnd(0);
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

base::Result<std::string> RunGit(const std::vector<std::string>& args, const std::string& cwd,
                                 const std::string& input,
                                 std::vector<std::pair<std::string, std::string>> env) {
  ProcessSpec spec;
  spec.args = {"git"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = cwd;
  spec.input = input;
  spec.env = {{"GIT_CONFIG_NOSYSTEM", "1"},
              {"GIT_CONFIG_GLOBAL", "/dev/null"},
              {"GIT_TERMINAL_PROMPT", "0"},
              {"GIT_AUTHOR_NAME", "Tolva Agent"},
              {"GIT_AUTHOR_EMAIL", "agent@tolva.invalid"},
              {"GIT_COMMITTER_NAME", "Tolva Agent"},
              {"GIT_COMMITTER_EMAIL", "agent@tolva.invalid"},
              {"LC_ALL", "C"}};
  spec.env.insert(spec.env.end(), env.begin(), env.end());
  auto r = RunProcess(spec);
  if (!r) return std::unexpected(r.error());
  if (r->exitCode != 0) {
    std::string what = args.empty() ? "git" : "git " + args[0];
    return base::Fail(what + " failed (exit " + std::to_string(r->exitCode) + "): " + r->err);
  }
  return std::move(r->out);
}

}  // namespace tolva::sim

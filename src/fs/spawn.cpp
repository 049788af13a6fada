/*
 * Starts a child with posix_spawn, moves data through its pipes with poll, and reaps it. Spawn
 * returns a Child holding this process's pipe ends, Pump feeds and drains them, and Wait collects
 * the status. Pump has to come before Wait, which closes the pipes and would lose unread output.
 * Two flags link the calls: reaped_ prevents signalling or waiting for a pid that is already gone,
 * and cancelled_ makes a later Wait kill at once instead of waiting for an exit.
 */
#include "fs/spawn.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <tuple>
#include <utility>

extern char** environ;

namespace tolva::fs {

namespace {

// Leaves -1 behind in the caller's variable, so a second close does nothing and a value of 0 or
// more means the descriptor is still open.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // The regular-file test is needed because X_OK also succeeds on directories, where it means
  // permission to search.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Blocks SIGPIPE on this thread while writing to a child's standard input, so a child that
// exits without reading does not kill us; a SIGPIPE raised meanwhile is consumed on the way out.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending before the guard is not ours to consume, so the
    // destructor then leaves it in place.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pipe_set;
      sigemptyset(&pipe_set);
      sigaddset(&pipe_set, SIGPIPE);
      timespec zero{0, 0};
      // The zero timeout takes a pending SIGPIPE or returns at once when there is none. This has
      // to precede restoring the mask, because unblocking would deliver the signal.
      while (sigtimedwait(&pipe_set, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

std::string signalName(int sig) {
  // The description is null for a number the C library does not know, which then reads "signal N".
  // For SIGKILL, "Killed" becomes "killed".
  const char* descr = sigdescr_np(sig);
  std::string name = descr ? descr : fmt::format("signal {}", sig);
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

}  // namespace

base::Result<std::string> LookPath(std::string_view name) {
  std::string wanted(name);
  if (wanted.find('/') != std::string::npos) {
    if (isExecutableFile(wanted)) return wanted;
    return base::Fail(fmt::format("\"{}\": not an executable file", wanted));
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = fmt::format("{}/{}", dir, wanted);
    if (isExecutableFile(candidate)) return candidate;
  }
  return base::Fail(fmt::format("\"{}\": executable file not found in $PATH", wanted));
}

ExitResult ExitResultFromStatus(int status) {
  ExitResult result;
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
    if (result.code != 0) result.err = base::Error(fmt::format("exit status {}", result.code), kExitKind);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.err = base::Error("signal: " + signalName(WTERMSIG(status)), kExitKind);
  } else {
    result.err = base::Error(fmt::format("unexpected wait status {}", status), kExitKind);
  }
  return result;
}

base::Result<Child> Child::Spawn(const std::vector<std::string>& argv, const SpawnOptions& opts) {
  if (argv.empty()) return base::Fail("no program to run");
  auto program = LookPath(argv[0]);
  if (!program) return std::unexpected(base::Error::Wrap("start " + argv[0], program.error()));

  Child child;
  child.own_group_ = opts.ownProcessGroup;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Closes whichever pipes were opened so far; those still at -1 are skipped. The error code comes
  // in as an argument, read before the close calls can overwrite errno.
  auto fail = [&](const std::string& what, int code, const char* kind = "") {
    for (int* p : {in, out, err}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
    base::Error e = base::ErrnoError(fmt::format("start {}: {}", argv[0], what), code);
    return std::unexpected(base::Error(e.message(), kind));
  };
  // O_CLOEXEC keeps these descriptors out of the started program, except for the copies made by
  // dup2, which do not carry the flag. A child that held the write end of its own standard input
  // would never see end of file there.
  if (opts.feedStdin && ::pipe2(in, O_CLOEXEC) != 0) return fail("stdin pipe", errno);
  if (opts.stdoutTo == Output::Capture && ::pipe2(out, O_CLOEXEC) != 0) {
    return fail("stdout pipe", errno, kStdoutPipeKind);
  }
  if (opts.stderrTo == Output::Capture && ::pipe2(err, O_CLOEXEC) != 0) {
    return fail("stderr pipe", errno, kStderrPipeKind);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (opts.feedStdin) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  for (auto [to, pipe_end, target] : {std::tuple{opts.stdoutTo, out[1], 1}, std::tuple{opts.stderrTo, err[1], 2}}) {
    // Inherit matches neither line and adds no action, so the child keeps this process's
    // descriptor.
    if (to == Output::Capture) posix_spawn_file_actions_adddup2(&actions, pipe_end, target);
    if (to == Output::Discard) posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
  }
  if (!opts.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, opts.dir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked mask and ignored signals survive exec, so both are reset: the child starts with
  // nothing blocked and default handling, whatever the calling thread has set.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (opts.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's own pid, which is what lets kill() address
    // the group as -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the posix_spawn call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings;
  std::vector<char*> envp;
  if (!opts.env.empty() || !opts.unsetEnv.empty()) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view kv = *e;
      size_t eq = kv.find('=');
      if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    }
    // Removal comes before the additions, so a name in both lists ends up set.
    for (const auto& name : opts.unsetEnv) env.erase(name);
    for (const auto& [k, v] : opts.env) env[k] = v;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    // Pointers are taken only once envStrings is complete, because a push_back that reallocates
    // would move the strings and leave earlier pointers dangling.
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, args.data(), envp.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number instead of setting errno, so rc is what gets reported.
  if (rc != 0) return fail(opts.dir.empty() ? "spawn" : "spawn in " + opts.dir, rc);

  // The child has its own copies now. If this process kept the write ends open, reading the output
  // pipes would never reach end of file.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  child.pid_ = pid;
  child.reaped_ = false;
  child.in_ = in[1];
  child.out_ = out[0];
  child.err_ = err[0];
  // glibc's pidfd_open declaration lacks C linkage in some releases, so call the kernel directly;
  // -1 on old kernels, and waitExit then polls.
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return child;
}

// The member defaults apply first, with reaped_ true and the descriptors at -1, so the assignment
// finds no earlier child to wait for.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child held so far has to be reaped before its pid is overwritten, as nothing could wait
    // for it afterwards.
    if (!reaped_) Wait(base::Context());
    closeAll();
    pid_ = std::exchange(other.pid_, -1);
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    own_group_ = other.own_group_;
    // The source is left marked as reaped and without descriptors, so its destructor has nothing
    // to kill or close.
    reaped_ = std::exchange(other.reaped_, true);
    cancelled_ = other.cancelled_;
    read_err_ = std::move(other.read_err_);
  }
  return *this;
}

Child::~Child() {
  if (!reaped_) {
    // Sends Wait straight to the kill instead of waiting for the child to exit.
    cancelled_ = true;
    Wait(base::Context());
  }
  closeAll();
}

void Child::closeAll() {
  closeFd(in_);
  closeFd(out_);
  closeFd(err_);
  closeFd(pidfd_);
}

void Child::kill() {
  // The child is not reaped yet, so its pid (and so its group id) cannot have been reused.
  if (reaped_ || pid_ <= 0) return;
  ::kill(own_group_ ? -pid_ : pid_, SIGKILL);
}

bool Child::Pump(const base::Context& ctx, std::string_view input,
                 const std::function<void(Pipe, std::string_view)>& on_chunk) {
  std::optional<SigpipeGuard> guard;
  // Standard input is made non-blocking because a child may stop reading while its own output pipe
  // is full. A blocking write of a large input would then leave both processes waiting for each
  // other.
  if (in_ >= 0) {
    guard.emplace();
    ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
    if (input.empty()) closeFd(in_);
  }
  const int done_fd = ctx.fd();
  size_t written = 0;
  char buf[65536];
  while (out_ >= 0 || err_ >= 0 || in_ >= 0) {
    pollfd fds[4];
    int n = 0;
    fds[n++] = {done_fd, POLLIN, 0};
    // Closed pipes are left out of the poll set, so positions shift from round to round and -1
    // marks a pipe not polled. With only stderr open, at_out is -1 and at_err is 1.
    int at_out = out_ >= 0 ? n : -1;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    int at_err = err_ >= 0 ? n : -1;
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    int at_in = in_ >= 0 ? n : -1;
    if (in_ >= 0) fds[n++] = {in_, POLLOUT, 0};
    // An interrupted poll carries on with revents still zero as initialised, so the round only
    // checks ctx and polls again.
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0 && errno != EINTR) {
      read_err_ = base::ErrnoError("poll", errno);
      break;
    }
    if (ctx.done()) return stopPumping(on_chunk);
    if (at_in >= 0 && fds[at_in].revents != 0) {
      ssize_t w = ::write(in_, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A child that closed its input makes the write fail with EPIPE. That only ends the feeding;
      // its output is still read.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) closeFd(in_);
    }
    for (auto [at, which] : {std::pair{at_out, Pipe::Stdout}, std::pair{at_err, Pipe::Stderr}}) {
      // Any event counts, not just POLLIN: a hangup without data must reach read, whose 0 closes
      // the pipe and lets the loop end.
      if (at < 0 || fds[at].revents == 0) continue;
      int& fd = which == Pipe::Stdout ? out_ : err_;
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0) {
        on_chunk(which, std::string_view(buf, static_cast<size_t>(r)));
      } else if (r == 0) {
        closeFd(fd);
      } else if (errno != EINTR && errno != EAGAIN) {
        if (!read_err_) read_err_ = base::ErrnoError(which == Pipe::Stdout ? "read stdout" : "read stderr", errno);
        closeFd(fd);
      }
      if (ctx.done()) return stopPumping(on_chunk);
    }
  }
  return true;
}

bool Child::stopPumping(const std::function<void(Pipe, std::string_view)>& on_chunk) {
  cancelled_ = true;
  kill();
  // What the command wrote before it was killed is still handed over. The cap bounds the work
  // when a process that left the group keeps writing.
  constexpr size_t kMaxLeftover = 4 << 20;
  // Counted over both pipes together, with stdout drained first. The limit of 4 << 20 = 4194304
  // bytes is tested before each read, so the last one can pass it by up to 65535 bytes.
  size_t taken = 0;
  char buf[65536];
  for (auto [fd, which] : {std::pair{&out_, Pipe::Stdout}, std::pair{&err_, Pipe::Stderr}}) {
    while (*fd >= 0 && taken < kMaxLeftover) {
      pollfd p{*fd, POLLIN, 0};
      // The zero timeout takes only what is ready now, so a pipe held open by another process
      // cannot block here.
      if (::poll(&p, 1, 0) <= 0 || p.revents == 0) break;
      ssize_t r = ::read(*fd, buf, sizeof buf);
      if (r <= 0) {
        if (r < 0 && errno == EINTR) continue;
        closeFd(*fd);
        break;
      }
      taken += static_cast<size_t>(r);
      on_chunk(which, std::string_view(buf, static_cast<size_t>(r)));
    }
  }
  return false;
}

// Returns true when the child can be reaped and false when ctx ended first. It never reaps, so the
// pid stays valid for the kill that Wait may send next.
bool Child::waitExit(const base::Context& ctx) {
  const int done_fd = ctx.fd();
  for (;;) {
    if (ctx.done()) return false;
    if (pidfd_ >= 0) {
      // A pidfd becomes readable when its process exits, so one poll waits for the exit and the
      // end of ctx without a timer.
      pollfd fds[2] = {{pidfd_, POLLIN, 0}, {done_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return true;  // fall back to a blocking reap
      if (fds[0].revents != 0) return true;
      continue;
    }
    siginfo_t info{};
    // WNOWAIT leaves the status for the waitpid in Wait. With WNOHANG the call also succeeds while
    // the child still runs, and si_pid then stays 0.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR) {
      return true;
    }
    if (info.si_pid != 0) return true;
    // Polling the context's descriptor serves as the pause: up to 20 ms between checks, but cut
    // short when ctx ends.
    pollfd fd{done_fd, POLLIN, 0};
    ::poll(&fd, 1, 20);
  }
}

ExitResult Child::Wait(const base::Context& ctx) {
  // A second call finds reaped_ set and returns this default, code -1 without an error, so the
  // real outcome must be kept from the first call.
  ExitResult result;
  if (!reaped_) {
    if (cancelled_ || !waitExit(ctx)) kill();
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    reaped_ = true;
    if (r < 0) {
      result.err = base::ErrnoError("wait", errno);
    } else {
      result = ExitResultFromStatus(status);
    }
  }
  closeAll();
  return result;
}

}  // namespace tolva::fs

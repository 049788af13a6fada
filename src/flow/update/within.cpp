#include "flow/update/within.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace tolva::flow::update {
namespace {

using Clock = std::chrono::steady_clock;

// A write to a pipe may take only part of the bytes or be interrupted by a signal, hence the loop.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

[[noreturn]] void RunChild(int out, const std::function<std::string()>& work) {
  int status = 0;
  try {
    // Status 3 means the result could not be written, 2 that the work threw; RunWithin puts the
    // number in its error.
    status = WriteAll(out, work()) ? 0 : 3;
  } catch (...) {
    status = 2;
  }
  // Not exit(): the parent's buffered output and destructors belong to the parent alone.
  ::_exit(status);
}

// Reads until the child closes its end or the deadline passes; true at the end of the output.
bool ReadUntil(int fd, Clock::time_point deadline, std::string& out) {
  char buf[16384];
  for (;;) {
    // Rounded up, so that a remaining 0.4 ms waits 1 ms and does not count as expired.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    // A timeout or a signal leads back to the top, where the time left is worked out afresh.
    if (ready <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR && errno != EAGAIN) return false;
  }
}

// The threads of this process, from /proc; 0 when it cannot be told.
size_t ThreadCount() {
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return 0;
  size_t n = 0;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') ++n;
  }
  ::closedir(dir);
  return n;
}

std::string Seconds(std::chrono::milliseconds limit) {
  // 5000 ms reads "5 s", 1500 ms "1.5 s".
  if (limit.count() % 1000 == 0) return fmt::format("{} s", limit.count() / 1000);
  return fmt::format("{:.1f} s", static_cast<double>(limit.count()) / 1000);
}

}  // namespace

base::Result<std::string> RunWithin(std::chrono::milliseconds limit, std::string_view what,
                                    const std::function<std::string()>& work) {
  // The child has only the thread that forked: a lock another thread held at that moment (the
  // allocator's, the logger's) stays taken in the child for good, and the work could wait on it
  // forever. So the fork happens only while this thread is the process's only one.
  if (size_t threads = ThreadCount(); threads > 1) {
    return base::Fail(fmt::format("{} cannot run: it needs the process to have one thread, and it has {}", what, threads));
  }
  auto deadline = Clock::now() + limit;
  [[maybe_unused]] pid_t parent = ::getpid();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(base::ErrnoError(what, errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return std::unexpected(base::ErrnoError(what, err));
  }
  if (pid == 0) {
    ::close(fds[0]);
#if defined(__linux__)
    // Should the caller be killed outright, the work goes with it rather than spinning on alone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
#endif
    RunChild(fds[1], work);
  }
  ::close(fds[1]);
  std::string out;
  bool finished = ReadUntil(fds[0], deadline, out);
  if (!finished) ::kill(pid, SIGKILL);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!finished) return base::Fail(fmt::format("{} did not finish within {}", what, Seconds(limit)));
  if (WIFSIGNALED(status)) {
    return base::Fail(fmt::format("{} ended abnormally: {}", what, ::strsignal(WTERMSIG(status))));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return base::Fail(fmt::format("{} ended abnormally with status {}", what, WEXITSTATUS(status)));
  }
  return out;
}

}  // namespace tolva::flow::update

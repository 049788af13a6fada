#include "term/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "term/tty.h"

namespace tolva::term {
namespace {

constexpr std::array kForwarded = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr std::array kFatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<int> g_writeFd{-1};
std::atomic<int> g_stops{0};
struct sigaction g_old[kForwarded.size() + kFatal.size()];

void Die(int signo) {
  restore::Now();
  signal(signo, SIG_DFL);
  raise(signo);
}

void OnSignal(int signo) {
  int saved = errno;
  if (signo != SIGWINCH && g_stops.fetch_add(1) >= 1) {
    Die(signo);
    errno = saved;
    return;
  }
  int fd = g_writeFd.load();
  if (fd >= 0) {
    auto byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
  errno = saved;
}

void OnFatal(int signo) { Die(signo); }

void RestoreAtExit() { restore::Now(); }

// A stack overflow leaves no room on the overflowing stack to run a handler: the fatal
// handlers run on a stack of their own, so the terminal is restored even then. Installed for
// the thread that starts the watcher (the event loop's), unless it has one already.
void UseAlternateStack() {
  constexpr size_t kAltStackBytes = size_t{64} << 10;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t alt{};
  alt.ss_sp = new char[kAltStackBytes];  // kept for the thread's life: a handler may run any time
  alt.ss_size = kAltStackBytes;
  sigaltstack(&alt, nullptr);
}

}  // namespace

base::Status SignalWatcher::Start(Handler handler) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(base::ErrnoError("could not create the signal pipe", errno));
  readFd_ = fds[0];
  g_writeFd.store(fds[1]);
  g_stops.store(0);
  static const bool registered = [] { return std::atexit(RestoreAtExit) == 0; }();
  (void)registered;
  size_t slot = 0;
  for (int signo : kForwarded) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(signo, &sa, &g_old[slot++]);
  }
  UseAlternateStack();
  for (int signo : kFatal) {
    struct sigaction sa {};
    sa.sa_handler = OnFatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigaction(signo, &sa, &g_old[slot++]);
  }
  thread_ = std::thread([fd = readFd_, handler = std::move(handler)] {
    unsigned char byte;
    while (true) {
      ssize_t n = read(fd, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      handler(byte);
    }
  });
  return {};
}

void SignalWatcher::Stop() {
  if (readFd_ < 0) return;
  size_t slot = 0;
  for (int signo : kForwarded) sigaction(signo, &g_old[slot++], nullptr);
  for (int signo : kFatal) sigaction(signo, &g_old[slot++], nullptr);
  int writeFd = g_writeFd.exchange(-1);
  close(writeFd);  // the watcher reads end-of-file and returns
  if (thread_.joinable()) thread_.join();
  close(readFd_);
  readFd_ = -1;
}

}  // namespace tolva::term

// Ways out that skip the normal end of the program still put the terminal back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "on_demand.h"
#include "term/signals.h"
#include "term/tty.h"

namespace {

// Everything a child process writes to `fd` until it ends, and how it ended.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// Recurses until the stack runs out, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int Recurse(int n) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  return Recurse(n + 1) + frame[0];
}
#pragma GCC diagnostic pop

// Deep recursion (a deeply nested document, say) overflows the stack; the handler still runs,
// on a stack of its own, and leaves the alternate screen before the process dies.
TEST(SignalWatcher, AStackOverflowStillRestoresTheTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    tolva::term::SignalWatcher watcher;
    if (!watcher.Start([](int) {})) ::_exit(2);
    tolva::term::restore::Arm(-1, nullptr, fds[1]);
    tolva::term::restore::SetAltScreen(true);
    ::_exit(Recurse(0) == 0 ? 3 : 4);
  }
  ::close(fds[1]);
  std::string out = Drain(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << out;
}

TEST(OnDemandLoad, AFailedLoadRestoresTheTerminalBeforeTheMessage) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    tolva::term::restore::Arm(-1, nullptr, fds[1]);
    tolva::term::restore::SetAltScreen(true);
    tolva::term::restore::SetCursorHidden(true);
    const char* names[] = {"some_function"};
    void* slots[] = {nullptr};
    tolva_on_demand_library lib{"libtolva-missing-for-test.so.0", "the test", "Install nothing.", 1, names, slots};
    tolva_on_demand_load(&lib);
    ::_exit(42);  // not reached
  }
  ::close(fds[1]);
  std::string out = Drain(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  size_t leave = out.find("\x1b[?1049l"), cursor = out.find("\x1b[?25h"), error = out.find("Error: the test needs");
  ASSERT_NE(error, std::string::npos) << out;
  EXPECT_LT(leave, error) << out;
  EXPECT_LT(cursor, error) << out;
}

}  // namespace

/*
 * Puts a terminal into raw mode and back, reads its size, and undoes screen changes from a signal
 * handler. RawMode keeps its saved modes in the object, while the restore functions share
 * process-wide state that Arm and the setters fill and Now consumes. Now writes nothing unless Arm
 * came first, and one call uses up the arming.
 */
#include "term/tty.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tolva::term {

// The modes are saved before any flag is cleared, and fd_ is set only after raw mode took effect,
// so Restore does nothing after a failed Enter.
base::Status RawMode::Enter(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return std::unexpected(base::ErrnoError("could not read the terminal mode", errno));
  saved_ = t;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return std::unexpected(base::ErrnoError("could not set raw mode", errno));
  fd_ = fd;
  return {};
}

void RawMode::Restore() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  fd_ = -1;
}

std::optional<WindowSizeMsg> TerminalSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return WindowSizeMsg{ws.ws_col, ws.ws_row};
}

namespace restore {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_inputFd{-1};
std::atomic<int> g_outputFd{-1};
std::atomic<bool> g_haveModes{false};
termios g_saved{};
std::atomic<bool> g_alt{false};
std::atomic<bool> g_cursorHidden{false};
std::atomic<bool> g_paste{false};

// A partial write resumes where it stopped: of 8 bytes with 3 written, 5 remain. An error other
// than EINTR ends the attempt.
void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}


}  // namespace

void Arm(int inputFd, const termios* saved, int outputFd) {
  if (saved) g_saved = *saved;
  g_haveModes.store(saved != nullptr);
  g_inputFd.store(inputFd);
  g_outputFd.store(outputFd);
  // Set last, so a signal during the first arming finds it false and touches nothing half filled.
  g_armed.store(true);
}

void Disarm() { g_armed.store(false); }
void SetAltScreen(bool on) { g_alt.store(on); }
void SetCursorHidden(bool hidden) { g_cursorHidden.store(hidden); }
void SetBracketedPaste(bool on) { g_paste.store(on); }

void Now() {
  // The exchange admits one caller per arming, even if a signal interrupts a running call.
  if (!g_armed.exchange(false)) return;
  int out = g_outputFd.load();
  auto put = [out](const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    WriteAll(out, s, n);
  };
  if (g_paste.exchange(false)) put("\x1b[?2004l");
  if (g_alt.exchange(false)) put("\x1b[?1049l");
  if (g_cursorHidden.exchange(false)) put("\x1b[?25h");
  // Output processing may still be off here, so the carriage return must be explicit.
  put("\r\n");
  if (g_haveModes.load()) tcsetattr(g_inputFd.load(), TCSANOW, &g_saved);
}

}  // namespace restore
}  // namespace tolva::term

// For code that cannot depend on this library (the on-demand loader) and must leave the
// terminal usable before it ends the process.
extern "C" void tolva_restore_terminal(void) { tolva::term::restore::Now(); }

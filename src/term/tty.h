// The terminal device: raw mode, its size, and putting it back the way it was found, also
// from a signal handler when the process is dying.
#pragma once

#include <termios.h>

#include <optional>

#include "base/error.h"
#include "term/commands.h"

namespace tolva::term {

// Switches a terminal to raw input (no echo, no line editing, keys such as ctrl+c delivered as
// bytes) and restores it when Restore is called or the object is destroyed.
class RawMode {
 public:
  RawMode() = default;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { Restore(); }

  base::Status Enter(int fd);
  void Restore();
  bool active() const { return fd_ >= 0; }
  const termios& saved() const { return saved_; }

 private:
  int fd_ = -1;
  termios saved_{};
};

// The size of the terminal on `fd`; nullopt when it is not a terminal.
std::optional<WindowSizeMsg> TerminalSize(int fd);

// What has to be undone on the way out, kept where a signal handler can reach it. Every
// function here is async-signal-safe.
namespace restore {
// Remembers the terminal to restore: its saved modes (or null) and where escapes go.
void Arm(int inputFd, const termios* saved, int outputFd);
void Disarm();
void SetAltScreen(bool on);
void SetCursorHidden(bool hidden);
void SetBracketedPaste(bool on);
// Leaves the alternate screen, shows the cursor, ends bracketed paste and restores the saved
// modes, as far as each is in effect. Does nothing unless armed.
void Now();
}  // namespace restore

}  // namespace tolva::term

#include "term/renderer.h"

#include <unistd.h>

#include <cerrno>

#include "styling/join.h"
#include "term/tty.h"

namespace tolva::term {

Renderer::Renderer(int fd, int fps)
    : fd_(fd), interval_(std::chrono::nanoseconds(1'000'000'000 / (fps > 0 ? fps : 60))) {}

void Renderer::Start() {
  std::lock_guard lock(mu_);
  if (running_) return;
  running_ = true;
  stopping_ = false;
  OutputLocked("\x1b[?25l\x1b[?2004h");
  restore::SetCursorHidden(true);
  restore::SetBracketedPaste(true);
  thread_ = std::thread([this] { Loop(); });
}

void Renderer::Stop() {
  {
    std::lock_guard lock(mu_);
    if (!running_) return;
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
  std::lock_guard lock(mu_);
  FlushLocked();
  std::string tail = writer_.ExitAltScreen();
  if (!tail.empty()) {
    restore::SetAltScreen(false);
    // Back in the inline area: draw the final view there as well.
    OutputLocked(tail);
    dirty_ = true;
    FlushLocked();
  }
  restore::SetAltScreen(false);
  // Leave the final view in place and put the cursor on the line below it.
  OutputLocked("\r\n\x1b[?2004l\x1b[?25h");
  restore::SetBracketedPaste(false);
  restore::SetCursorHidden(false);
  running_ = false;
}

void Renderer::Write(std::string view) {
  {
    std::lock_guard lock(mu_);
    if (view == view_ && !dirty_) return;
    view_ = std::move(view);
    dirty_ = true;
  }
  cv_.notify_all();
}

void Renderer::Println(std::string text) {
  {
    std::lock_guard lock(mu_);
    for (auto line : styling::SplitLines(text)) queued_.emplace_back(line);
    dirty_ = true;
  }
  cv_.notify_all();
}

void Renderer::ClearScreen() {
  {
    std::lock_guard lock(mu_);
    // Lines not yet printed would only be wiped with the rest.
    if (!writer_.altScreen()) queued_.clear();
    writer_.ClearScreen();
    dirty_ = true;
  }
  cv_.notify_all();
}

void Renderer::EnterAltScreen() { SwitchScreen(true); }

void Renderer::ExitAltScreen() { SwitchScreen(false); }

void Renderer::Bell() {
  std::lock_guard lock(mu_);
  OutputLocked("\a");
}

void Renderer::SwitchScreen(bool alt) {
  std::lock_guard lock(mu_);
  std::string bytes = alt ? writer_.EnterAltScreen() : writer_.ExitAltScreen();
  if (bytes.empty()) return;
  // Some terminals show the cursor again on switching screens.
  OutputLocked(bytes + "\x1b[?25l");
  restore::SetAltScreen(alt);
  dirty_ = true;
  cv_.notify_all();
}

void Renderer::Resize(int width, int height) {
  {
    std::lock_guard lock(mu_);
    writer_.Resize(width, height);
    dirty_ = true;
  }
  cv_.notify_all();
}

bool Renderer::altScreen() const {
  std::lock_guard lock(mu_);
  return writer_.altScreen();
}

void Renderer::Loop() {
  std::unique_lock lock(mu_);
  while (true) {
    cv_.wait(lock, [this] { return dirty_ || stopping_; });
    if (stopping_) return;
    FlushLocked();
    // Cap the frame rate: whatever arrives meanwhile is drawn as one frame.
    cv_.wait_for(lock, interval_, [this] { return stopping_; });
  }
}

void Renderer::FlushLocked() {
  if (!dirty_) return;
  dirty_ = false;
  out_.clear();
  static const std::vector<std::string> kNone;
  bool printing = !writer_.altScreen();
  writer_.Render(view_, printing ? queued_ : kNone, out_);
  if (printing) queued_.clear();
  OutputLocked(out_);
}

void Renderer::OutputLocked(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;  // the terminal is gone; nothing more can be shown
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace tolva::term

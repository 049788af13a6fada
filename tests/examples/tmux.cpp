/*
 * Drives a private tmux server by running one tmux command line per operation through popen. The
 * constructor starts a detached session named "t" and waits for its prompt, later commands target
 * that session, and the destructor kills the server. Run is the common path: it adds the socket
 * name, quotes the arguments and returns what tmux printed. Nothing notifies the caller of screen
 * changes, so the wait functions capture the pane or query a format repeatedly until a deadline.
 */
#include "tmux.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace tolva::testing {
namespace {

// Wraps the text in single quotes for sh. A quote inside closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Together with the process id this keeps socket names distinct, both between test processes
// running at once and between servers of one process.
std::atomic<int> g_counter{0};

}  // namespace

std::string Capture(const std::string& command) {
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + command);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

Tmux::Tmux(int width, int height, const std::string& dir)
    : socket_(fmt::format("tolva-term-{}-{}", getpid(), g_counter.fetch_add(1))) {
  // The directory is quoted here for the shell inside tmux, and Run quotes the whole command again
  // for the outer one. env -i drops the caller's environment, so the prompt is the known "$ "
  // awaited below.
  std::string shell = fmt::format("cd {} && env -i PATH=/usr/bin:/bin HOME={} TERM=screen-256color PS1='$ ' sh",
                                  Quote(dir), Quote(dir));
  // Reading /dev/null as configuration keeps the user's own tmux settings out of the tests.
  Run({"-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", std::to_string(width), "-y", std::to_string(height),
       shell});
  // With manual sizing the window keeps the size that resize-window gives it.
  Run({"set-option", "-g", "window-size", "manual"});
  WaitFor([](const std::string& s) { return s.find('$') != std::string::npos; });
}

Tmux::~Tmux() { Run({"kill-server"}); }

std::string Tmux::Run(const std::vector<std::string>& args) const {
  std::string cmd = "tmux -L " + Quote(socket_);
  for (const auto& a : args) cmd += " " + Quote(a);
  // Error output is discarded, so a failed command shows up as empty output rather than as an
  // exception.
  return Capture(cmd + " 2>/dev/null");
}

void Tmux::Line(const std::string& text) {
  Literal(text);
  Keys({"Enter"});
}

void Tmux::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

// With -l the text is typed as it is, so the word "Enter" does not press a key.
void Tmux::Literal(const std::string& text) { Run({"send-keys", "-t", "t", "-l", text}); }

void Tmux::Resize(int width, int height) {
  Run({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
}

void Tmux::Paste(const std::string& text) {
  Run({"set-buffer", "-b", "test", text});
  // -p adds the paste brackets if the program enabled them, and -d deletes the buffer after use.
  Run({"paste-buffer", "-p", "-d", "-b", "test", "-t", "t"});
}

std::string Tmux::Screen() const { return Run({"capture-pane", "-p", "-t", "t"}); }

std::string Tmux::JoinedScreen() const { return Run({"capture-pane", "-p", "-J", "-t", "t"}); }

std::string Tmux::WithHistory() const { return Run({"capture-pane", "-p", "-S", "-", "-t", "t"}); }

std::string Tmux::Format(const std::string& format) const {
  std::string out = Run({"display-message", "-p", "-t", "t", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool Tmux::WaitFor(const std::function<bool(const std::string&)>& pred, std::string* last,
                   std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::string screen = Screen();
    if (pred(screen)) return true;
    // The deadline is checked after the predicate, so the screen is examined at least once, and
    // last receives the very capture that failed.
    if (std::chrono::steady_clock::now() > end) {
      if (last) *last = screen;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool Tmux::WaitForText(const std::string& text, std::string* last) const {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, last);
}

bool Tmux::WaitForFormat(const std::string& format, const std::string& want) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Compares the whole value, unlike WaitForText, which accepts a substring.
  while (Format(format) != want) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace tolva::testing

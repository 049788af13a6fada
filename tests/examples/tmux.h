// A private tmux server for one test: its own socket, one window running a plain shell, and
// helpers to type, read the pane and wait for text to show up.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tolva::testing {

class Tmux {
 public:
  // Starts a server with a unique socket and a `width`x`height` window running sh in `dir`.
  Tmux(int width, int height, const std::string& dir);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Types text literally, then presses Enter.
  void Line(const std::string& text);
  // Presses keys by tmux name ("Enter", "C-c", "Up", "M-Enter") or literal characters.
  void Keys(const std::vector<std::string>& keys);
  void Literal(const std::string& text);
  void Resize(int width, int height);
  // Pastes text the way a terminal does, bracketed when the program asked for it.
  void Paste(const std::string& text);

  // The visible pane, or the pane with its scroll-back history.
  std::string Screen() const;
  std::string WithHistory() const;
  // The visible pane with the lines the terminal wrapped joined again, as a copy would take them.
  std::string JoinedScreen() const;
  // A tmux format for the pane, such as "#{alternate_on}".
  std::string Format(const std::string& format) const;

  // Polls the screen until `pred` holds; false after `timeout` (the screen is then in `last`).
  bool WaitFor(const std::function<bool(const std::string&)>& pred, std::string* last = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
  bool WaitForText(const std::string& text, std::string* last = nullptr) const;
  bool WaitForFormat(const std::string& format, const std::string& want) const;

 private:
  std::string Run(const std::vector<std::string>& args) const;
  std::string socket_;
};

// Runs a command line through sh and returns its standard output.
std::string Capture(const std::string& command);

}  // namespace tolva::testing

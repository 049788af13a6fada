// Headless driver: runs a screen model without a terminal. Keys go in by name ("ctrl+c",
// "alt+enter", "shift+left", or typed text), the commands the model returns run inline on the
// calling thread (batches and sequences flattened, in order), their messages go back to the
// model first-in first-out, and what the program would do on the terminal is recorded: lines
// printed above the live area, alternate-screen and clear-screen requests, quit. Timers run on
// a fake clock that only Advance moves, so ticks and timeouts are stepped, never slept.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "term/effects.h"
#include "term/key.h"
#include "term/model.h"

namespace tolva::testing {

// The text with the blanks at the end of every line removed: styled blocks fill their lines
// with spaces, which a test of the words need not spell out.
std::string TrimLines(std::string_view text);

// The key a name stands for: "alt+" sets alt; "enter", "esc", "up", "ctrl+c", "shift+left", ...
// are named keys; anything else is typed text.
term::KeyMsg KeyNamed(std::string_view name);

// Makes any screen with Init/Update/View (a widget, a viewer) drivable as a model.
template <typename Screen>
class ScreenModel final : public term::Model {
 public:
  explicit ScreenModel(Screen& screen) : screen_(screen) {}
  term::Cmd Init() override { return screen_.Init(); }
  term::Cmd Update(const term::Msg& msg) override { return screen_.Update(msg); }
  std::string View() const override { return screen_.View(); }

 private:
  Screen& screen_;
};

// The program's own handling of its messages (term/effects.h) runs here too; only where a
// command runs (inline) and where output goes (recorded) differ.
class Headless final : private term::Effects, private term::SequenceSteps {
 public:
  using SystemTime = std::chrono::system_clock::time_point;

  // The fake clock starts at `start` (what timers report as "now").
  explicit Headless(term::Model& model, SystemTime start = DefaultStart());
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  static SystemTime DefaultStart();

  // Runs the model's Init and its commands.
  Headless& Init();
  // Hands a message to the model and runs what follows from it.
  Headless& Send(term::Msg msg);
  // Presses each named key in turn.
  Headless& Key(std::string_view name);
  template <typename... Names>
  Headless& Keys(Names... names) {
    (Key(names), ...);
    return *this;
  }
  // Types text one character (UTF-8 sequence) at a time.
  Headless& Type(std::string_view text);
  // Text arriving as one bracketed paste.
  Headless& Paste(std::string_view text);
  Headless& Resize(int width, int height);
  // While held, the commands the model returns are kept instead of run, so a test can look at
  // the screen while a command is still "running"; Release runs them in order. With a message
  // type name, only the commands returned for messages of that type are kept.
  Headless& Hold(std::string_view messageType = "");
  Headless& Release();
  // Runs the oldest command held, and goes on holding: answers arrive in an order the test picks.
  Headless& ReleaseOne();
  size_t Held() const { return held_.size(); }
  // Moves the fake clock forward, firing every timer that falls due, in due order.
  Headless& Advance(std::chrono::nanoseconds step);
  // Fires timers until none is left or `limit` has passed; for chains that end by themselves.
  Headless& RunTimers(std::chrono::nanoseconds limit);

  // The view with colours stripped, or as the terminal would get it.
  std::string View() const;
  std::string StyledView() const;

  // Lines printed above the live area so far (each Println split at its '\n's).
  const std::vector<std::string>& Printed() const { return printed_; }
  // Everything printed above, joined with '\n'.
  std::string PrintedText() const;
  // Screen requests in order: "enter-alt-screen", "exit-alt-screen", "clear-screen", "bell",
  // "quit".
  const std::vector<std::string>& Events() const { return events_; }
  bool InAltScreen() const { return alt_; }
  bool Quit() const { return quit_; }
  size_t PendingTimers() const { return timers_.size(); }
  // Time since the start of the fake clock.
  std::chrono::nanoseconds Elapsed() const { return now_; }
  // Every message the model was given, by type name, in order.
  const std::vector<std::string>& Delivered() const { return delivered_; }

 private:
  struct Timer {
    std::function<term::Msg(SystemTime)> fn;
    std::vector<term::Cmd> then;  // the rest of a sequence that waits for this timer
  };

  void RunCmd(const term::Cmd& cmd);
  void Handle(term::Msg msg);

  // term::Effects
  void Start(const term::Cmd& cmd) override { RunCmd(cmd); }
  void StartSequence(const std::vector<term::Cmd>& cmds) override { term::StepSequence(cmds, *this); }
  void SetTimer(const term::TimerMsg& timer) override;
  void Print(const std::string& text) override;
  void EnterAltScreen() override;
  void ExitAltScreen() override;
  void ClearScreen() override { events_.push_back("clear-screen"); }
  void Bell() override { events_.push_back("bell"); }
  // term::SequenceSteps: a step runs inline; a timer keeps the rest until the clock reaches it.
  term::Msg Run(const term::Cmd& cmd) override { return cmd(); }
  void RunBatch(const std::vector<term::Cmd>& cmds) override;
  void After(const term::TimerMsg& timer, std::vector<term::Cmd> rest) override;
  void Deliver(term::Msg m) override { Handle(std::move(m)); }
  bool Stopped() const override { return quit_; }
  void Drain();
  void FireDue();

  term::Model& model_;
  SystemTime start_;
  std::chrono::nanoseconds now_{0};
  base::Context context_;
  std::deque<term::Msg> queue_;
  bool draining_ = false;
  std::multimap<std::chrono::nanoseconds, Timer> timers_;
  std::vector<std::string> printed_, events_, delivered_;
  bool alt_ = false;
  bool quit_ = false;
  bool holding_ = false;
  std::string holdType_;
  std::vector<term::Cmd> held_;
};

}  // namespace tolva::testing

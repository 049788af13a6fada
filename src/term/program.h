// Program: runs a model. One loop thread (the caller of Run) takes messages one at a time,
// gives them to the model and redraws; commands run on worker threads and their messages come
// back through the same queue; keys come from a reader thread and resizes from SIGWINCH.
// The terminal is put back on every way out: quit, error, exception, SIGINT/SIGTERM/SIGHUP,
// fatal signals and exit().
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <unistd.h>

#include "base/context.h"
#include "base/error.h"
#include "term/model.h"

namespace tolva::term {

inline constexpr const char* kInterruptedKind = "term.interrupted";

struct ProgramOptions {
  int input = STDIN_FILENO;    // raw mode when it is a terminal; -1 for no input at all
  int output = STDOUT_FILENO;  // where frames go
  bool altScreen = false;      // start in the alternate screen
  bool catchSignals = true;    // off for programs driven by tests inside another process
  // The size to announce when the output is not a terminal (tests); none: no size message.
  std::optional<WindowSizeMsg> size;
  std::chrono::milliseconds escTimeout{50};
  int fps = 60;
};

class Program {
 public:
  explicit Program(Model& model, ProgramOptions options = {});
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  // Runs until a quit command, Quit(), SIGTERM or SIGHUP (success), SIGINT (an error of kind
  // kInterruptedKind) or an exception thrown by the model (an error).
  base::Status Run();
  // Hands a message to the loop from any thread; queued until the loop runs, dropped once the
  // program has ended.
  void Send(Msg msg);
  // Asks the loop to stop, from any thread.
  void Quit() { Send(QuitMsg{}); }

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolva::term

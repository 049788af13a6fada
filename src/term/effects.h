// What the program does with its own messages (quit aside): run a batch's commands, step through
// a sequence, keep a timer, print above the live area, switch screens, ring the bell. The
// program and the headless test driver both hand these messages to HandleOwn and sequences to
// StepSequence, so a screen test runs exactly the handling the terminal gets; they differ only
// in how a command runs (a worker thread, or inline) and where output goes.
#pragma once

#include <string>
#include <vector>

#include "term/commands.h"

namespace tolva::term {

class Effects {
 public:
  virtual ~Effects() = default;

  // Starts one command of a batch, to run on its own.
  virtual void Start(const Cmd& cmd) = 0;
  // Starts stepping through a sequence (see StepSequence).
  virtual void StartSequence(const std::vector<Cmd>& cmds) = 0;
  // Keeps a timer until it is due.
  virtual void SetTimer(const TimerMsg& timer) = 0;
  virtual void Print(const std::string& text) = 0;
  virtual void EnterAltScreen() = 0;
  virtual void ExitAltScreen() = 0;
  virtual void ClearScreen() = 0;
  virtual void Bell() = 0;
};

// Hands a message of the program's own to `effects`; false for any other message (the model's).
bool HandleOwn(const Msg& m, Effects& effects);

// How one sequence's steps are taken.
class SequenceSteps {
 public:
  virtual ~SequenceSteps() = default;

  // Runs one command and returns its message.
  virtual Msg Run(const Cmd& cmd) = 0;
  // Runs a batch's commands and returns once all have delivered their messages.
  virtual void RunBatch(const std::vector<Cmd>& cmds) = 0;
  // The rest of the sequence waits for `timer`: deliver its message when due, then step on
  // through `rest`.
  virtual void After(const TimerMsg& timer, std::vector<Cmd> rest) = 0;
  // A step's message, to be handled before the next step runs.
  virtual void Deliver(Msg m) = 0;
  // The program has stopped: no further step runs.
  virtual bool Stopped() const = 0;
};

// Runs the commands one after the other, each after the previous one's message was delivered;
// a batch among them runs to its end first, and a timer holds back the commands after it.
void StepSequence(const std::vector<Cmd>& cmds, SequenceSteps& steps);

}  // namespace tolva::term

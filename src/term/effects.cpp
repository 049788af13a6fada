/*
 * Dispatches the program's own messages by type to Effects, and walks a sequence through
 * SequenceSteps. The implementations of those two interfaces do the actual work.
 */
#include "term/effects.h"

namespace tolva::term {

bool HandleOwn(const Msg& m, Effects& effects) {
  if (const auto* batch = m.as<BatchMsg>()) {
    for (const Cmd& c : batch->cmds) {
      if (c) effects.Start(c);
    }
  } else if (const auto* seq = m.as<SequenceMsg>()) {
    effects.StartSequence(seq->cmds);
  } else if (const auto* timer = m.as<TimerMsg>()) {
    effects.SetTimer(*timer);
  } else if (const auto* line = m.as<PrintLineMsg>()) {
    effects.Print(line->text);
  } else if (m.is<EnterAltScreenMsg>()) {
    effects.EnterAltScreen();
  } else if (m.is<ExitAltScreenMsg>()) {
    effects.ExitAltScreen();
  } else if (m.is<ClearScreenMsg>()) {
    effects.ClearScreen();
  } else if (m.is<BellMsg>()) {
    effects.Bell();
  } else {
    // QuitMsg ends up here too, so the caller has to handle it.
    return false;
  }
  return true;
}

void StepSequence(const std::vector<Cmd>& cmds, SequenceSteps& steps) {
  for (size_t i = 0; i < cmds.size(); ++i) {
    if (steps.Stopped()) return;
    if (!cmds[i]) continue;
    Msg m = steps.Run(cmds[i]);
    if (const auto* batch = m.as<BatchMsg>()) {
      steps.RunBatch(batch->cmds);
    } else if (const auto* timer = m.as<TimerMsg>()) {
      // For a timer at index 1 of 4, the rest is commands 2 and 3, copied so that After can keep
      // them once this call returns.
      steps.After(*timer, std::vector<Cmd>(cmds.begin() + static_cast<std::ptrdiff_t>(i) + 1, cmds.end()));
      return;
    } else {
      // A nested SequenceMsg is delivered like any other message.
      steps.Deliver(std::move(m));
    }
  }
}

}  // namespace tolva::term

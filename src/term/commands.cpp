/*
 * Builds commands as small closures that do no work themselves: running one only returns a
 * message, and the program acts on it.
 */
#include "term/commands.h"

namespace tolva::term {
namespace {

// Borrowed, not owned: the context must stay alive until this thread's pointer is replaced or set
// back to null.
thread_local const base::Context* t_context = nullptr;

std::vector<Cmd> NonEmpty(std::vector<Cmd> cmds) {
  std::erase_if(cmds, [](const Cmd& c) { return !c; });
  return cmds;
}

}  // namespace

Cmd Quit() {
  return [] { return Msg(QuitMsg{}); };
}

Cmd Batch(std::vector<Cmd> cmds) {
  cmds = NonEmpty(std::move(cmds));
  // A null result is itself an empty command, so an enclosing Batch or Sequence filters it out in
  // turn.
  if (cmds.empty()) return nullptr;
  if (cmds.size() == 1) return cmds.front();
  // The list is copied into the message, not moved, so the command can run again.
  return [cmds = std::move(cmds)] { return Msg(BatchMsg{cmds}); };
}

Cmd Sequence(std::vector<Cmd> cmds) {
  cmds = NonEmpty(std::move(cmds));
  if (cmds.empty()) return nullptr;
  return [cmds = std::move(cmds)] { return Msg(SequenceMsg{cmds}); };
}

Cmd EnterAltScreen() {
  return [] { return Msg(EnterAltScreenMsg{}); };
}

Cmd ExitAltScreen() {
  return [] { return Msg(ExitAltScreenMsg{}); };
}

Cmd ClearScreen() {
  return [] { return Msg(ClearScreenMsg{}); };
}

Cmd Bell() {
  return [] { return Msg(BellMsg{}); };
}

Cmd Println(std::string text) {
  return [text = std::move(text)] { return Msg(PrintLineMsg{text}); };
}

Cmd Tick(std::chrono::steady_clock::duration interval, std::function<Msg(std::chrono::system_clock::time_point)> fn) {
  return [interval, fn = std::move(fn)]() -> Msg { return TimerMsg{interval, fn}; };
}

const base::Context& CommandContext() {
  static const base::Context background;
  // Threads with no context set share one static background context, so the returned reference is
  // always bound to an object.
  return t_context ? *t_context : background;
}

void detail::SetCommandContext(const base::Context* ctx) { t_context = ctx; }

}  // namespace tolva::term

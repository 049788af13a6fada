// Commands: functions that produce one message, run by the program on a worker thread. The
// special commands below ask the program itself to do something (quit, switch screens, print
// above the live area) instead of reaching the model.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "term/msg.h"

namespace tolva::term {

// A command; an empty function means "no command". Returning an empty Msg sends nothing.
using Cmd = std::function<Msg()>;

struct QuitMsg {};
struct BatchMsg {
  std::vector<Cmd> cmds;
};
struct SequenceMsg {
  std::vector<Cmd> cmds;
};
struct EnterAltScreenMsg {};
struct ExitAltScreenMsg {};
struct ClearScreenMsg {};
struct BellMsg {};
struct PrintLineMsg {
  std::string text;
};
// A message due later: what a tick command yields at once. The program keeps it in one deadline
// queue and hands fn(now) to the model when it is due, so no thread sleeps for a timer and the
// loop wakes only for input, messages and due timers.
struct TimerMsg {
  std::chrono::steady_clock::duration after{};
  std::function<Msg(std::chrono::system_clock::time_point)> fn;
};
// The terminal's size in cells: sent once at start and on every resize.
struct WindowSizeMsg {
  int Width = 0;
  int Height = 0;
};

Cmd Quit();
// Runs the commands at the same time; their messages arrive in any order.
Cmd Batch(std::vector<Cmd> cmds);
// Runs the commands one after the other, each after the previous one's message was sent.
Cmd Sequence(std::vector<Cmd> cmds);
template <typename... C>
Cmd Batch(C... cmds) {
  return Batch(std::vector<Cmd>{Cmd(std::move(cmds))...});
}
template <typename... C>
Cmd Sequence(C... cmds) {
  return Sequence(std::vector<Cmd>{Cmd(std::move(cmds))...});
}

Cmd EnterAltScreen();
Cmd ExitAltScreen();
Cmd ClearScreen();
// Rings the terminal's bell (BEL), outside any frame.
Cmd Bell();
// Prints text above the live area (inline mode); it scrolls away like ordinary output. Each
// '\n' starts a new line, so "text\n" prints the text and an empty line. In the alternate
// screen the lines wait until it is left.
Cmd Println(std::string text);
template <typename... Args>
Cmd Printf(fmt::format_string<Args...> format, Args&&... args) {
  return Println(fmt::format(format, std::forward<Args>(args)...));
}

// After `interval`, the model gets fn(now) (unless the program stopped first). Inside a Sequence
// the commands after it wait for it.
Cmd Tick(std::chrono::steady_clock::duration interval,
         std::function<Msg(std::chrono::system_clock::time_point)> fn);

// The context of the program running the current command: done once the program stops.
// Commands that wait or do I/O watch it so they do not outlive the program for long.
const base::Context& CommandContext();

namespace detail {
// Sets the context that CommandContext() returns on this thread.
void SetCommandContext(const base::Context* ctx);
}  // namespace detail

}  // namespace tolva::term

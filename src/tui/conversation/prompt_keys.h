// The keys of the conversation's prompt. Every other key is typed into the input.
#pragma once

#include <string>

#include "widgets/key_binding.h"

namespace tolva::tui {

struct promptKeyMap {
  // Named only in the help: "/" as the first character of the input opens the command palette.
  widgets::KeyBinding Commands{{}, "/", "commands"};
  widgets::KeyBinding HistoryUp{{"up"}, "↑", "history"};
  widgets::KeyBinding HistoryDown{{"down"}, "↓", "history"};
  widgets::KeyBinding Newline{{"alt+enter"}, "alt+enter", "newline"};
  widgets::KeyBinding Send{{"enter"}, "enter", "send"};
  widgets::KeyBinding Erase{{"backspace"}, "backspace", "erase"};
  // While a turn runs: ends the request or the action under way.
  widgets::KeyBinding Cancel{{"esc"}, "esc", "cancel"};
  // Twice in a row, with no typing between them, leaves the program.
  widgets::KeyBinding Quit{{"ctrl+c"}, "ctrl+c (x2)", "quit"};
  widgets::KeyBinding Exit{{"ctrl+d"}, "ctrl+d (x2)", "quit"};

  // " /: commands | ↑/↓: history | alt+enter: newline | ctrl+c (x2): quit"
  std::string HelpLineText() const;
};

}  // namespace tolva::tui

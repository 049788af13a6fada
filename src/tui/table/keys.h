// The keys of the session table's screens, each map also the source of its help line and of
// its key help.
#pragma once

#include <string>
#include <vector>

#include "widgets/key_binding.h"
#include "widgets/table.h"

namespace tolva::tui {

// The keys of the session list. Every other key is typed into the search box.
struct taskTableListKeyMap {
  widgets::KeyBinding Up{{"up"}, "↑", "previous session"};
  widgets::KeyBinding Down{{"down"}, "↓", "next session"};
  widgets::KeyBinding PageUp{{"pgup"}, "pgup", "a page up"};
  widgets::KeyBinding PageDown{{"pgdown"}, "pgdn", "a page down"};
  widgets::KeyBinding Home{{"home"}, "home", "first session"};
  widgets::KeyBinding End{{"end"}, "end", "last session"};
  widgets::KeyBinding Select{{"enter"}, "enter", "select session"};
  widgets::KeyBinding Refresh{{"ctrl+r"}, "ctrl+r", "refresh"};
  widgets::KeyBinding Delete{{"ctrl+d"}, "ctrl+d", "delete"};
  widgets::KeyBinding Erase{{"backspace"}, "backspace", "erase a character of the search"};
  // Over the conversation it goes back there (the table's constructor says so then).
  widgets::KeyBinding Leave{{"esc"}, "esc", "stop loading the sessions"};
  // Only while the search box is empty: "?" in a search is searched for.
  widgets::KeyBinding Help{{"?"}, "?", "help"};
  widgets::KeyBinding Quit{{"ctrl+c"}, "ctrl+c", "quit"};

  std::vector<widgets::HelpGroup> FullHelp() const;
  // " enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c: quit"
  std::string HelpLineText() const;
};

// The keys of the two option screens, beside those of their option table.
struct taskTableOptionsKeyMap {
  widgets::KeyBinding Select{{"enter"}, "enter", "select action"};
  widgets::KeyBinding Back{{"esc", "ctrl+c"}, "esc", "go back"};
  widgets::KeyBinding Help{{"?"}, "?", "help"};

  std::vector<widgets::HelpGroup> FullHelp(const widgets::TableKeyMap& table) const;
  // " enter: select action | esc: go back"
  std::string HelpLineText() const;
};

// The answers to a yes-or-no question; other keys leave it waiting.
struct confirmKeyMap {
  widgets::KeyBinding Yes;
  widgets::KeyBinding No;

  // " y: delete | n: keep"
  std::string HelpLineText() const;
};

// ctrl+d's question, and the question before a clean patch is applied.
confirmKeyMap DeleteKeys();
confirmKeyMap ApplyKeys();

}  // namespace tolva::tui

// The side-by-side viewer's keys, its help line and its keys panel come from this one map.
#pragma once

#include <vector>

#include "widgets/key_binding.h"

namespace tolva::tui {

// Leave belongs to the parent, which handles it; the viewer only names it in its help.
struct DiffViewKeyMap {
  widgets::KeyBinding Leave{{"esc", "ctrl+c"}, "esc", "back"};
  widgets::KeyBinding TreePanel{{"left", "h"}, "h", "focus the file tree"};
  widgets::KeyBinding DiffPanel{{"right", "l"}, "l", "focus the diff"};
  widgets::KeyBinding Up{{"up", "k"}, "↑", "previous file / line up"};
  widgets::KeyBinding Down{{"down", "j"}, "↓", "next file / line down"};
  widgets::KeyBinding ScrollLeft{{"shift+left", "H"}, "shift+h", "scroll the diff left"};
  widgets::KeyBinding ScrollRight{{"shift+right", "L"}, "shift+l", "scroll the diff right"};
  widgets::KeyBinding NextHunk{{"n"}, "n", "next hunk"};
  widgets::KeyBinding PrevHunk{{"p"}, "p", "previous hunk"};
  widgets::KeyBinding NextFile{{"]"}, "]", "next file, at top"};
  widgets::KeyBinding PrevFile{{"["}, "[", "previous file, at top"};
  widgets::KeyBinding PageUp{{"pgup", "b"}, "b", "page up"};
  widgets::KeyBinding PageDown{{"pgdown", "f", " "}, "f", "page down"};
  widgets::KeyBinding HalfPageUp{{"u", "ctrl+u"}, "u", "½ page up"};
  widgets::KeyBinding HalfPageDown{{"d", "ctrl+d"}, "d", "½ page down"};
  widgets::KeyBinding Top{{"home", "g"}, "g", "go to top"};
  widgets::KeyBinding Bottom{{"end", "G"}, "G", "go to bottom"};
  widgets::KeyBinding Words{{"w"}, "w", "changed words on/off"};
  widgets::KeyBinding Align{{"a"}, "a", "aligned rows on/off"};
  widgets::KeyBinding Syntax{{"s"}, "s", "syntax colours on/off"};
  widgets::KeyBinding Tree{{"t"}, "t", "file tree on/off"};
  widgets::KeyBinding Help{{"?"}, "?", "help"};

  // The keys panel's columns.
  std::vector<widgets::HelpGroup> FullHelp() const;
  // The help line's entries: "esc: back", "h/l: switch panel", "↑/↓: navigate", ...
  std::vector<widgets::HelpEntry> HelpEntries() const;
};

}  // namespace tolva::tui

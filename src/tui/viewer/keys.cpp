/*
 * Lists the viewer's key bindings for its two help displays: full columns for the keys panel and
 * short entries for the help line, both passing addresses of the map's own bindings.
 */
#include "tui/viewer/keys.h"

namespace tolva::tui {

std::vector<widgets::HelpGroup> DiffViewKeyMap::FullHelp() const {
  return {{&TreePanel, &DiffPanel, &Up, &Down, &PrevFile, &NextFile, &PrevHunk, &NextHunk},
          {&PageUp, &PageDown, &HalfPageUp, &HalfPageDown, &Top, &Bottom, &ScrollLeft, &ScrollRight},
          {&Words, &Align, &Syntax, &Tree, &Help, &Leave}};
}

std::vector<widgets::HelpEntry> DiffViewKeyMap::HelpEntries() const {
  // Leave has no text here, so its entry falls back on the binding's own: "esc: back".
  return {{{&Leave}},
          {{&TreePanel, &DiffPanel}, "switch panel"},
          {{&Up, &Down}, "navigate"},
          {{&ScrollLeft, &ScrollRight}, "h-scroll"},
          {{&NextHunk, &PrevHunk}, "hunk"},
          {{&NextFile, &PrevFile}, "file"},
          {{&Top, &Bottom}, "top/bottom"},
          {{&Words}, "words"},
          {{&Align}, "align"},
          {{&Syntax}, "syntax"},
          {{&Tree}, "tree"}};
}

}  // namespace tolva::tui

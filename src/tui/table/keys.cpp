/*
 * Builds the full key help and the one-line help texts from the key bindings themselves, so a
 * changed binding shows up in both, and supplies the keys that answer the table's two yes-or-no
 * questions.
 */
#include "tui/table/keys.h"

namespace tolva::tui {

std::vector<widgets::HelpGroup> taskTableListKeyMap::FullHelp() const {
  return {{&Up, &Down, &PageUp, &PageDown, &Home, &End}, {&Select, &Refresh, &Delete, &Erase, &Leave, &Help, &Quit}};
}

std::string taskTableListKeyMap::HelpLineText() const {
  return " " + widgets::HelpLineText({{{&Select}}, {{&Refresh}}, {{&Delete}}, {{&Quit}}});
}

std::vector<widgets::HelpGroup> taskTableOptionsKeyMap::FullHelp(const widgets::TableKeyMap& table) const {
  return {table.FullHelp(), {&Select, &Back, &Help}};
}

std::string taskTableOptionsKeyMap::HelpLineText() const {
  return " " + widgets::HelpLineText({{{&Select}}, {{&Back}}});
}

std::string confirmKeyMap::HelpLineText() const { return " " + widgets::HelpLineText({{{&Yes}}, {{&No}}}); }

confirmKeyMap DeleteKeys() { return {{{"y", "Y"}, "y", "delete"}, {{"n", "N", "esc"}, "n", "keep"}}; }

// Here ctrl+c also means no; the delete question has no binding for it.
confirmKeyMap ApplyKeys() { return {{{"y", "Y"}, "y", "apply"}, {{"n", "N", "esc", "ctrl+c"}, "n", "go back"}}; }

}  // namespace tolva::tui

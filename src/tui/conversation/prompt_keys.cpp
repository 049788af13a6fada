#include "tui/conversation/prompt_keys.h"

namespace tolva::tui {

std::string promptKeyMap::HelpLineText() const {
  // The "/" entry names a key that is typed, not bound, so it is written out rather than drawn
  // from a binding (a binding without keys counts as disabled).
  return " " + Commands.HelpKey() + ": " + Commands.HelpDesc() + " | " +
         widgets::HelpLineText({{{&HistoryUp, &HistoryDown}, "history"}, {{&Newline}}, {{&Quit}}});
}

}  // namespace tolva::tui

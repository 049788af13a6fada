// The slash-command palette's hooks that the screens use: whether a text opens the palette,
// and its filter kept in step with what the user types.
#pragma once

#include <string>
#include <string_view>

#include "term/commands.h"

namespace tolva::tui {

class slashCmdsView {
 public:
  // True when the text begins with "/".
  static bool TriggerOnInput(std::string_view text) { return text.starts_with("/"); }
  // Sets the palette's filter to the text.
  void OnInputChange(std::string_view text) { filter_ = std::string(text); }
  const std::string& Filter() const { return filter_; }

  term::Cmd Update(const term::Msg&) { return nullptr; }
  std::string View() const { return ""; }

 private:
  std::string filter_;
};

}  // namespace tolva::tui

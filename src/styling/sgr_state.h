// The SGR sequences in force at a point of a styled line, so a piece cut out of the line or a
// line broken in two can be drawn with the same colours.
#pragma once

#include <string>
#include <string_view>

#include "styling/ansi.h"

namespace tolva::styling {

class SgrState {
 public:
  // Takes note of an escape sequence met in the text; only SGR ones matter.
  void Apply(std::string_view sequence) {
    if (!IsSgr(sequence)) return;
    if (IsSgrReset(sequence)) {
      active_.clear();
    } else {
      active_.append(sequence);
    }
  }
  bool active() const { return !active_.empty(); }
  // The sequences that bring a fresh line to the current state.
  const std::string& sequences() const { return active_; }

 private:
  std::string active_;
};

}  // namespace tolva::styling

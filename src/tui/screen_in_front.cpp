/*
 * Keeps the open screens in a vector without duplicates. push drops a screen's older entry before
 * putting it on top, and neither push nor pop touches index 0, where home sits.
 */
#include "tui/screen_in_front.h"

#include <algorithm>

namespace tolva::tui {

const char* screenName(screenInFront s) {
  switch (s) {
    case screenInFront::LoginWindow: return "LoginWindow";
    case screenInFront::Animation: return "Animation";
    case screenInFront::Palette: return "Palette";
    case screenInFront::NewTaskView: return "NewTaskView";
    case screenInFront::Spinner: return "Spinner";
    case screenInFront::SessionTable: return "SessionTable";
    case screenInFront::Prompt: return "Prompt";
  }
  return "";
}

bool frontStack::has(screenInFront s) const { return std::ranges::find(screens_, s) != screens_.end(); }

void frontStack::push(screenInFront s) {
  if (screens_.front() == s) return;  // home is always open, under everything
  pop(s);
  screens_.push_back(s);
}

void frontStack::pop(screenInFront s) {
  // Going down from the top, an erase shifts only entries already visited; the loop ends before
  // index 0.
  for (size_t i = screens_.size(); i-- > 1;) {
    if (screens_[i] == s) screens_.erase(screens_.begin() + static_cast<long>(i));
  }
}

}  // namespace tolva::tui

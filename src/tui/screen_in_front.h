// What is in front of the application model: a stack of screens, home at the bottom. A screen is
// pushed when it opens and popped when it closes; the top one takes the messages and is drawn.
#pragma once

#include <cstddef>
#include <vector>

namespace tolva::tui {

enum class screenInFront {
  LoginWindow,   // the browser sign-in waits for its code
  Animation,     // the full-screen animation plays
  Palette,       // the command palette is open under the input it filters
  NewTaskView,   // the new-session view
  Spinner,       // hybrid mode: a listing runs and the spinner stands in for what is under it
  SessionTable,  // the session table: home in table mode, over the prompt in hybrid mode
  Prompt,        // the conversation, hybrid mode's home
};

const char* screenName(screenInFront s);

class frontStack {
 public:
  explicit frontStack(screenInFront home) : screens_{home} {}

  screenInFront top() const { return screens_.back(); }
  // Level 0 is home; size() - 1 the top.
  screenInFront at(size_t level) const { return screens_[level]; }
  size_t size() const { return screens_.size(); }
  bool has(screenInFront s) const;

  // Opens `s` over what is in front; a screen already open comes to the front instead, and home
  // stays where it is.
  void push(screenInFront s);
  // Closes `s` wherever it is; home stays.
  void pop(screenInFront s);

 private:
  std::vector<screenInFront> screens_;
};

}  // namespace tolva::tui

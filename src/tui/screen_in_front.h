// What is in front of the application model: the screen that takes a message, and the screen
// that is drawn. Both are decided here, side by side, from the flags the model keeps about what
// is open.
#pragma once

namespace tolva::tui {

enum class screenInFront {
  LoginWindow,   // the browser sign-in waits for its code
  Animation,     // the full-screen animation plays
  Palette,       // the command palette is open under the input
  ApprovalBox,   // an action waits for the user's yes or no
  NewTaskView,   // the new-session view
  Spinner,       // something runs in hybrid mode: the spinner stands in for the input
  SessionTable,  // the session table: home in table mode, over the prompt in hybrid mode
  Prompt,        // the conversation's input, hybrid mode's home
};

inline const char* screenName(screenInFront s) {
  switch (s) {
    case screenInFront::LoginWindow: return "LoginWindow";
    case screenInFront::Animation: return "Animation";
    case screenInFront::Palette: return "Palette";
    case screenInFront::ApprovalBox: return "ApprovalBox";
    case screenInFront::NewTaskView: return "NewTaskView";
    case screenInFront::Spinner: return "Spinner";
    case screenInFront::SessionTable: return "SessionTable";
    case screenInFront::Prompt: return "Prompt";
  }
  return "";
}

struct frontFlags {
  bool hybrid = false;
  bool loginWindow = false;
  bool animation = false;
  bool palette = false;
  bool approvalBox = false;
  bool newTaskView = false;
  bool spinner = false;
  bool taskTable = false;  // the session table was opened in hybrid mode
};

// Who takes a message. What holds the whole terminal (the sign-in window, the animation) comes
// first, then what opens over other screens (palette, approval box, new-session view), then
// home. The spinner takes nothing of its own: under it, the model holds keys back.
inline screenInFront updateFront(const frontFlags& f) {
  if (f.loginWindow) return screenInFront::LoginWindow;
  if (f.animation) return screenInFront::Animation;
  if (f.palette) return screenInFront::Palette;
  if (f.approvalBox) return screenInFront::ApprovalBox;
  if (f.newTaskView) return screenInFront::NewTaskView;
  if (!f.hybrid || f.taskTable) return screenInFront::SessionTable;
  return screenInFront::Prompt;
}

// What is drawn. The order is not updateFront's, on purpose: both orders are the product's
// documented behaviour, kept as users know them. Drawing puts the new-session view and a
// running operation's spinner over everything, and the sign-in window and the animation under
// the other screens, while they take the messages first. The two differ only for combinations
// the model does not enter in practice (the routing test lists them).
inline screenInFront viewFront(const frontFlags& f) {
  if (f.newTaskView) return screenInFront::NewTaskView;
  if (f.spinner) return screenInFront::Spinner;
  if (f.approvalBox) return screenInFront::ApprovalBox;
  if (f.palette) return screenInFront::Palette;
  if (f.hybrid && f.taskTable) return screenInFront::SessionTable;
  if (f.loginWindow) return screenInFront::LoginWindow;
  if (f.animation) return screenInFront::Animation;
  if (!f.hybrid) return screenInFront::SessionTable;
  return screenInFront::Prompt;
}

}  // namespace tolva::tui

// The application model's side of the new-session view: opening it, and routing every message
// to it while it is in front.
#include "tui/main_model.h"

namespace tolva::tui {

term::Cmd MainModel::enterNewTaskView() {
  newTaskViewOpen_ = true;
  return newTaskView_->Enter();
}

term::Cmd MainModel::routeNewTaskView(const term::Msg& msg) {
  if (msg.is<leaveNewTaskViewMsg>()) {
    newTaskViewOpen_ = false;
    return nullptr;
  }
  return newTaskView_->Update(msg);
}

}  // namespace tolva::tui

// The application model's side of the new-session view: opening it, and routing every message
// to it while it is in front.
#include "tui/main_model.h"

namespace tolva::tui {

void MainModel::makeNewTaskView() {
  newTaskView_.emplace(NewNewTaskView(*attr_, newTaskDeps{.runner = deps_.runner, .openBrowser = deps_.openBrowser}));
}

term::Cmd MainModel::enterNewTaskView() {
  if (!newTaskView_) makeNewTaskView();
  newTaskViewActive = true;
  tui::newTaskView& view = *newTaskView_;
  view.spinner = RandomSpinner();
  view.stage = newTaskLoadingRepos;
  // An error from an earlier visit belongs to a session that was never made.
  view.err.reset();
  auto ctx = term::NewOperation();
  view.cancelFunc = [ctx] { ctx.cancel(); };
  view.textarea.Reset();
  auto fetch = flow::FetchSourceList(ctx, attr_->RequestConfig);
  return term::Sequence(view.spinner.Tick(), [fetch]() -> term::Msg { return fetch(); });
}

term::Cmd MainModel::routeNewTaskView(const term::Msg& msg) {
  if (msg.is<leaveNewTaskViewMsg>()) {
    newTaskViewActive = false;
    return nullptr;
  }
  if (!newTaskView_) makeNewTaskView();
  return newTaskView_->Update(msg);
}

}  // namespace tolva::tui

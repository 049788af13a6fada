// The session table's screens after enter: the chosen session's actions, the pull options, the
// patch's fetch and check, the question before an apply, and the side-by-side viewer.
#include <fmt/format.h>

#include "base/log.h"
#include "dottolva/session_id.h"
#include "fs/git_patch.h"
#include "fs/quote.h"
#include "theme/render.h"
#include "tui/table/table_view.h"

namespace tolva::tui {
namespace {

// Git's reasons, each on a line of its own under the heading.
std::string RefusedLines(const std::vector<fs::PatchRejection>& rejections, int whitespace_warnings) {
  // Each line brings its own leading line break, so the result is joined straight onto a heading,
  // and no reasons add nothing.
  std::string out;
  for (const std::string& line : fs::RefusalLines(rejections, whitespace_warnings)) out += "\n  " + line;
  return out;
}

namespace log = base::log;

}  // namespace

term::Cmd taskTableView::updateTaskSelected(const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) {
    log::Debug("taskTableView.taskTableTaskSelected", "UnknownMsg", msg.TypeName());
    // Messages other than keys still reach the option table here, while updateActionSelected()
    // drops them.
    return optionTable_.Update(msg);
  }
  log::Debug("taskTableView.taskTableTaskSelected", "KeyMsg", key->String());
  if (optionKeys_.Back.Matches(*key)) {
    backToList();
    // The next session chosen starts at the first action, not where this one was left.
    optionTable_.SetCursor(0);
    return nullptr;
  }
  if (optionKeys_.Help.Matches(*key)) {
    stage_ = taskTableTaskSelectedHelp;
    return nullptr;
  }
  if (optionKeys_.Select.Matches(*key)) {
    const widgets::Row* row = optionTable_.SelectedRow();
    if (!row || row->empty()) return nullptr;
    // The first cell holds the action's name, the only link from a drawn row back to its action.
    // An unknown name gives the null action.
    const taskTableAction& action = ResolveTaskTableAction((*row)[0]);
    log::Debug("Enter pressed in task table model", "action", action.name());
    stage_ = action.nextStage();
    // Returning to the list takes the same path as the Back key, not just the change of stage.
    if (stage_ == taskTableList) backToList();
    // Nothing waits for the answer (the browser's failure is printed whenever it comes).
    return action.execute(selectedTaskRow_, attr_->RequestConfig, deps_, term::NewOperation());
  }
  return optionTable_.Update(msg);
}

term::Cmd taskTableView::updateActionSelected(const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) {
    log::Debug("taskTableView.taskTableActionSelected", "UnknownMsg", msg.TypeName());
    return nullptr;
  }
  log::Debug("taskTableView.taskTableActionSelected", "KeyMsg", key->String());
  if (optionKeys_.Back.Matches(*key)) {
    stage_ = taskTableTaskSelected;
    pullOptionsTable_.SetCursor(0);
    return nullptr;
  }
  if (optionKeys_.Help.Matches(*key)) {
    stage_ = taskTableActionSelectedHelp;
    return nullptr;
  }
  if (optionKeys_.Select.Matches(*key)) {
    const widgets::Row* row = pullOptionsTable_.SelectedRow();
    if (!row || row->empty()) return nullptr;
    const taskTableAction& action = ResolveTaskTableAction((*row)[0]);
    // Stops a request that may still be running, as esc does while loading, before its operation
    // is replaced. From here on only an answer with the new operation's id is accepted.
    patch_.reset();
    patch_ = term::NewOperation();
    // Actions are compared by address, which relies on each getter returning the same object every
    // time.
    if (&action == &taskTableActionPullAndShowDiff()) {
      attr_->InAltScreen = true;
      // The stage is set before the command is handed back, because diffArrived() drops an answer
      // that finds another stage.
      stage_ = taskTableLoadingDiff;
    } else if (&action == &taskTableActionPullAndPatchDiff()) {
      stage_ = taskTableLoadingPatch;
    }
    return term::Batch(action.execute(selectedTaskRow_, attr_->RequestConfig, deps_, patch_), startSpinner());
  }
  return pullOptionsTable_.Update(msg);
}

// While the patch loads only esc acts: a second enter is not a second request. Given up, the
// request stops, and an answer already on its way is dropped.
term::Cmd taskTableView::updateLoading(const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  // The key is used without a test, so only key messages may be passed in.
  log::Debug("taskTableView.taskTableActionSelected", "KeyMsg", key->String());
  if (!optionKeys_.Back.Matches(*key)) return nullptr;
  // Remembered before stage_ is overwritten: only the load for the viewer has set InAltScreen, so
  // only that one has to leave the alternate screen.
  bool viewer = stage_ == taskTableLoadingDiff;
  stage_ = taskTableTaskSelected;
  pullOptionsTable_.SetCursor(0);
  patch_.reset();
  if (!viewer) return nullptr;
  attr_->InAltScreen = false;
  return term::ExitAltScreen();
}

term::Cmd taskTableView::updateConfirmApply(const term::KeyMsg& key) {
  log::Debug("taskTableView.taskTableActionSelected", "ConfirmKeyMsg", key.String());
  if (applyKeys_.Yes.Matches(key)) {
    // Leaving the question first means a second y cannot start a second apply. It also keeps
    // applyQuestion() from drawing review_, which is moved from below.
    stage_ = taskTableActionSelected;
    fs::ProcessRunner* runner = deps_.runner ? deps_.runner : &fs::RealRunner();
    // The outcome is told whenever it comes: once git runs, the checkout changes.
    return ApplyPatchCmd(std::move(review_), *runner, term::NewOperation());
  }
  if (applyKeys_.No.Matches(key)) {
    stage_ = taskTableActionSelected;
    return term::Println(theme::RenderActionOutput("Nothing was changed.", attr_->Theme, attr_->Width));
  }
  return nullptr;
}

term::Cmd taskTableView::diffArrived(const remoteDiffMsg& msg) {
  log::Debug("taskTableView.taskTableActionSelected", "ShowLocalDiffMsg", msg.diff.Diff.size());
  // Both tests are needed. After esc and another enter the stage is taskTableLoadingDiff again,
  // and only the operation's id tells the old answer from the one awaited.
  if (stage_ != taskTableLoadingDiff || !patch_.answers(msg.operation)) {
    log::Debug("Dropping the patch of a session no longer on screen", "task", msg.taskID);
    return nullptr;
  }
  patch_ = {};
  stage_ = taskTableShowDiff;
  const flow::ShowLocalDiffMsg& diff = msg.diff;
  // An error and an empty patch become the viewer's text, so all three outcomes open the viewer
  // and are left with the same key.
  std::string content = diff.Err ? ShownError(*diff.Err) : diff.Diff.empty() ? "No diff found in the remote VM." : diff.Diff;
  sideBySideDiffView_ =
      NewSideBySideDiffView(fmt::format("Remote Changes: session {}", OneLine(msg.taskID)), std::move(content), *attr_,
                            deps_.viewerOptions);
  return nullptr;
}

term::Cmd taskTableView::reviewArrived(const patchReviewMsg& msg) {
  // Given up with esc, or meant for a session the user has left.
  if (stage_ != taskTableLoadingPatch || !patch_.answers(msg.operation)) return nullptr;
  patch_ = {};
  // Set before the checks, so each early return below prints its reason and leaves the user at the
  // pull options. Only a clean patch moves on to the question.
  stage_ = taskTableActionSelected;
  const theme::Theme& t = attr_->Theme;
  int w = attr_->Width;
  if (msg.fetchErr) {
    return term::Println(
        theme::RenderError(fmt::format("Failed to fetch diff from the remote VM: {}", ShownError(*msg.fetchErr)), t, w));
  }
  // Has to come before the review is dereferenced below; a fetch that brought no patch leaves it
  // unset.
  if (!msg.review) return term::Println(theme::RenderActionOutput("No diff found in the remote VM.", t, w));
  const local::PatchReview& review = *msg.review;
  // Comes before the refusal, which is only worked out inside a checkout.
  if (!review.inCheckout()) {
    log::Warn("patch diff outside a checkout", "err", review.check.Err);
    return term::Println(theme::RenderError(
        "Not inside a git checkout: patch diff applies to the checkout in the working directory.", t, w));
  }
  // Refused as the command line refuses it, before the user is asked anything.
  if (msg.refused) return term::Println(theme::RenderError(ShownError(*msg.refused), t, w));
  // The id names the kept copy and goes into the undo line.
  if (auto id = dottolva::CheckSessionId(msg.sessionID); !id) return term::Println(theme::RenderError(id.error().message(), t, w));
  if (!review.clean()) {
    return term::Println(theme::RenderError(
        fmt::format("Patch does not apply to '{}':{}\nNothing was changed.", review.repo,
                    RefusedLines(review.check.rejections, review.check.whitespaceWarnings)),
        t, w));
  }
  // Must be filled before the stage is drawn, since the question reads its counts, files and
  // repository from here. The session id in it goes along to the apply.
  review_ = msg;
  stage_ = taskTableConfirmApply;
  return nullptr;
}

// Takes no notice of the stage or the operation's id: the checkout may have changed, so the
// outcome is printed wherever the user is by now.
term::Cmd taskTableView::applied(const patchAppliedMsg& msg) const {
  const theme::Theme& t = attr_->Theme;
  int w = attr_->Width;
  const fs::CommandOutput& out = msg.applied.output;
  if (!out.ok()) {
    log::Warn("git apply refused the patch", "stdout", out.Stdout, "stderr", out.Stderr, "err", out.Err);
    fs::ApplyMessages said = fs::ParseApplyMessages(out.Stderr);
    std::string reasons = RefusedLines(said.rejections, said.whitespaceWarnings);
    // When no rejection can be read from git's messages, the error of the run stands in, or a
    // fixed text if there is none. This replaces the whitespace lines too.
    if (said.rejections.empty()) reasons = "\n  " + (out.Err ? out.Err->message() : std::string("git apply failed"));
    return term::Println(theme::RenderError(fmt::format("The patch did not apply:{}\nNothing was changed.", reasons), t, w));
  }
  // The patch is in the checkout either way; `kept` only tells whether a copy exists to undo it
  // with. The session id is quoted for the shell so that the command can be pasted.
  std::string undo = msg.applied.kept
                         ? fmt::format("Undo with: tolva remote pull --session {} --revert", fs::ShellWord(msg.sessionID))
                         : fmt::format("The patch could not be kept for undo ({}).", msg.applied.kept.error().message());
  return term::Println(theme::RenderActionOutput("The diff is patched successfully.\n" + undo, t, w));
}

term::Cmd taskTableView::updateShowDiff(const term::Msg& msg) {
  // With the viewer's key help open, esc closes the help, not the viewer.
  if (const auto* key = msg.as<term::KeyMsg>();
      key && !sideBySideDiffView_.helpOpen() && sideBySideDiffView_.keys().Leave.Matches(*key)) {
    log::Debug("taskTableView.taskTableShowDiff", "KeyMsg", key->String());
    // Goes back to the session's actions, not to the pull options the viewer was opened from.
    stage_ = taskTableTaskSelected;
    attr_->InAltScreen = false;
    return term::ExitAltScreen();
  }
  // Takes what is left, keys and other messages alike, including the esc that closes the viewer's
  // help.
  return sideBySideDiffView_.Update(msg);
}

}  // namespace tolva::tui

/*
 * Leads the user through creating a remote session: choosing a repository, describing the task,
 * confirming, and waiting for the answer. The stage field drives it all: Update hands a message to
 * the handler of the current stage, and View draws by the same field. Listing, git queries and the
 * request run in commands that report back as messages, so state changes only in the handlers. op_
 * covers the listing and later the request, gather_ the search for local changes; the ids of the
 * last two tell a current answer from one given up. Enter must be called first on each visit.
 */
#include "tui/newtask/new_task_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "fs/text.h"
#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/width.h"
#include "term/operation.h"
#include "term/key.h"
#include "theme/render.h"
#include "tui/spinners.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

styling::Style Accent(const char* colour) { return styling::Style().Bold(true).Padding(0, 1).Foreground(colour); }
// The view's own accent colours, beside the theme's.
struct Accents {
  styling::Style heading = Accent("#f531ca");
  styling::Style value = Accent("#31f54eff");
  styling::Style choice = Accent("#f1b81cff");
  styling::Style note = Accent("#f68f60ff");
};
// Built on first use and then shared by every view.
const Accents& accents() {
  static const Accents a;
  return a;
}

bool IsKey(const term::Msg& msg, std::string_view name) {
  const auto* key = msg.as<term::KeyMsg>();
  return key && key->Is(name);
}
// Both keys mean the same throughout this view: leave, cancel or go one step back, depending on
// the stage.
bool IsEscape(const term::Msg& msg) { return IsKey(msg, "esc") || IsKey(msg, "ctrl+c"); }

// Wraps a message that is ready now into a command. The lambda is not mutable, so each run returns
// a copy and the held message stays whole.
template <typename M>
term::Cmd Send(M msg) {
  return [msg = std::move(msg)] { return term::Msg(msg); };
}

}  // namespace

// Keeps a fixed order (against the remote, cached, temp) and leaves out the empty ones, so an
// empty result means there are no local changes. If only the cached diff has text, the result has
// one entry.
std::vector<std::string> LocalDiffs(const fs::GitUtil& git) {
  std::vector<std::string> diffs;
  for (std::string diff : {git.GetDiffAgainstRemote(), git.GetCachedDiff(), git.GetTempDiff()}) {
    if (!diff.empty()) diffs.push_back(std::move(diff));
  }
  return diffs;
}

// Lists the commits the remote lacks, followed by the uncommitted changes dressed up as commits:
// based on the latest local commit, with a fixed word in place of an id. Two such commits and a
// cached diff give three entries, the last named "cachedDiff".
std::vector<flow::GitCommit> LocalCommits(const fs::GitUtil& git) {
  std::vector<flow::GitCommit> commits;
  for (fs::GitCommitDiff& c : git.GetDiffAgainstRemoteByCommit()) {
    commits.push_back(flow::GitCommit{flow::Patch{std::move(c.Unidiff)}, std::move(c.BaseCommitID), std::move(c.CommitID)});
  }
  std::string cached = git.GetCachedDiff();
  std::string temp = git.GetTempDiff();
  // The latest commit is looked up only when there are uncommitted changes to base on it.
  if (cached.empty() && temp.empty()) return commits;
  std::string head = git.GetLatestLocalCommit();
  if (!cached.empty()) commits.push_back(flow::GitCommit{flow::Patch{std::move(cached)}, head, "cachedDiff"});
  if (!temp.empty()) commits.push_back(flow::GitCommit{flow::Patch{std::move(temp)}, head, "tempDiff"});
  return commits;
}

newTaskView NewNewTaskView(SharedAttr& attr, newTaskDeps deps) {
  log::Debug("NewNewTaskView", "width", attr.Width);
  return newTaskView(attr, std::move(deps));
}

// repoList reads deps before deps_ takes it by move. Members are initialised in the order the
// class declares them, so repoList has to stay declared ahead of deps_.
newTaskView::newTaskView(SharedAttr& attr, newTaskDeps deps)
    : repoList(attr, deps),
      diffChoice("It seems your repo contains some local changes, do you wish to send these changes to Tolva as well?",
                 {"yes", "no", "show me the diff"}),
      finalChoice("Create a new remote session based on the description and selected repo?", {"yes", "no"}),
      attr_(&attr),
      deps_(std::move(deps)) {
  textarea = NewPromptArea("What do you want Tolva to work on?", 7, attr.Theme);
}

std::string newTaskView::currentRepo() const { return currentRepoOf(deps_); }

// Every visit starts over at the repository list, listed afresh: an error or a description from
// an earlier visit belongs to a session that was never made.
term::Cmd newTaskView::Enter() {
  spinner = RandomSpinner();
  stage = newTaskLoadingRepos;
  err.reset();
  textarea.Reset();
  // The listing runs under this operation's context, which is what lets esc cancel it while the
  // repositories load.
  op_ = term::NewOperation();
  auto fetch = flow::FetchSourceList(op_.context(), attr_->RequestConfig);
  return term::Sequence(spinner.Tick(), [fetch]() -> term::Msg { return fetch(); });
}

term::Cmd newTaskView::Update(const term::Msg& msg) {
  if (log::Enabled(log::Level::Debug)) log::Debug("newTaskView.Update", "stage", static_cast<int>(stage), "msg", msg.TypeName());
  // Handled before the stages, so parts that are not on screen now have the right size when their
  // turn comes. The text area takes its width from the shared attributes, which must be updated
  // before this message gets here.
  if (const auto* size = msg.as<term::WindowSizeMsg>()) {
    textarea.SetWidth(attr_->Width);
    repoList.Update(*size);
    if (diffView) diffView->Update(*size);
    return nullptr;
  }
  switch (stage) {
    case newTaskLoadingRepos: return updateLoadingRepos(msg);
    case newTaskChooseRepo: return updateChooseRepo(msg);
    case newTaskConfirmLocalDiff: return updateConfirmLocalDiff(msg);
    case newTaskShowLocalDiff: return updateShowLocalDiff(msg);
    case newTaskDescription: return updateDescription(msg);
    case newTaskFinalChoice: return updateFinalChoice(msg);
    case newTaskCreating: return updateCreating(msg);
    case newTaskCreated: return updateCreated(msg);
  }
  return nullptr;
}

term::Cmd newTaskView::updateLoadingRepos(const term::Msg& msg) {
  // Enter does not clear the id, so the one from the previous visit goes here.
  taskID.clear();
  textarea.Reset();
  if (msg.is<widgets::SpinnerTickMsg>()) return spinner.Update(msg);
  if (const auto* fetched = msg.as<flow::SourcesFetchedMsg>()) return reposFetched(*fetched);
  if (IsEscape(msg) && op_.id() != 0) {
    op_.cancel();
    return Yield<leaveNewTaskViewMsg>();
  }
  return nullptr;
}

term::Cmd newTaskView::reposFetched(const flow::SourcesFetchedMsg& fetched) {
  // The JSON is built only if the log line is written. The replace handler matters: by default
  // dump throws on text that is not valid UTF-8.
  log::Debug("Message received in new task view", "sourcesFetchedMsg", log::Lazy([&fetched] {
               nlohmann::ordered_json j = fetched;
               return log::RawJSON{j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
             }));
  if (fetched.Err) {
    return term::Println(theme::RenderError(ShownError(*fetched.Err), attr_->Theme, attr_->Width) + "\n");
  }
  repoList.AddRepos(fetched.Repos);
  stage = newTaskChooseRepo;
  // Finding the working directory's repository asks git, which a large checkout can keep busy
  // for a while: the list is usable meanwhile, and the match arrives as a choice.
  fs::ProcessRunner* runner = deps_.runner;
  // A match arrives as the same message as a choice made by hand. Only updateChooseRepo acts on
  // it, so one that comes after the user has moved on selects nothing. No match gives an empty
  // message.
  return [repos = fetched.Repos, runner, ctx = op_.context()]() -> term::Msg {
    auto git = fs::NewGitUtil(runner);
    if (git) git->bindTo(ctx);
    auto match = flow::FindMatchingRepo(repos, std::move(git));
    if (!match) return {};
    log::Debug("Auto-selecting working directory repository", "repo", match->FullName);
    return repoChosenMsg{*match};
  };
}

term::Cmd newTaskView::updateChooseRepo(const term::Msg& msg) {
  if (const auto* chosen = msg.as<repoChosenMsg>()) return repoChosen(chosen->repo);
  // Taken before the list sees the key, so esc leaves the view even while a filter is being typed.
  if (IsEscape(msg)) return Yield<leaveNewTaskViewMsg>();
  return repoList.Update(msg);
}

term::Cmd newTaskView::repoChosen(const flow::Repository& repo) {
  taskConfig.repo = repo;
  // Changes gathered for an earlier choice must not carry over to this one.
  taskConfig.localDiffs.clear();
  stage = newTaskConfirmLocalDiff;
  // Only the working directory's repository can have local changes here; for any other, git is not
  // asked and the dialogue moves straight on.
  if (repo.FullName != currentRepo()) return Yield<confirmLocalDiffMsg>();
  // The git queries can take long in a large repository; they run off the event loop, and esc
  // goes back to the list meanwhile.
  gather_ = term::NewOperation();
  fs::ProcessRunner* runner = deps_.runner;
  term::Cmd gather = [op = gather_.id(), ctx = gather_.context(), runner]() -> term::Msg {
    // Sent even when git is not available, with no diffs in it; without an answer the stage would
    // keep waiting.
    localDiffsMsg out{op, {}};
    if (auto git = fs::NewGitUtil(runner)) {
      git->bindTo(ctx);
      out.diffs = LocalDiffs(*git);
    }
    return out;
  };
  return term::Batch(spinner.Tick(), std::move(gather));
}

term::Cmd newTaskView::describe() {
  stage = newTaskDescription;
  return textarea.Focus();
}

// Works in two phases. While the changes are being gathered, only their answer, the spinner and
// esc count; after that come the choice and the request to show the diff.
term::Cmd newTaskView::updateConfirmLocalDiff(const term::Msg& msg) {
  if (gatheringLocalChanges()) {
    // The id has to match: after esc and a second choice, the answer to the first search may still
    // arrive and is ignored.
    if (const auto* found = msg.as<localDiffsMsg>(); found && gather_.answers(found->op)) {
      // Ended before the confirmation is sent, since a confirmLocalDiffMsg that arrives during
      // gathering is dropped.
      gather_ = term::Operation();
      taskConfig.localDiffs = found->diffs;
      return Yield<confirmLocalDiffMsg>();
    }
    if (msg.is<widgets::SpinnerTickMsg>()) return spinner.Update(msg);
    if (IsEscape(msg)) {
      gather_.reset();  // the queries still under way are for a choice given up
      stage = newTaskChooseRepo;
    }
    return nullptr;
  }
  if (msg.is<confirmLocalDiffMsg>()) return describe();
  if (const auto* answer = msg.as<optionChosenMsg>()) {
    switch (answer->choice) {
      case choiceNone: stage = newTaskChooseRepo; return nullptr;
      case choiceYes: return describe();
      // With the diffs gone, sendsLocalChanges turns false, so the request collects no commits.
      case choiceNo: taskConfig.localDiffs.clear(); return describe();
      case choiceShowDiff: {
        inAltScreen = true;
        std::string diff;
        // Joins the diffs with a blank line between them and none at the ends: "a" and "b" become
        // "a\n\nb".
        for (const std::string& d : taskConfig.localDiffs) diff += (diff.empty() ? "" : "\n\n") + d;
        return term::Sequence(term::EnterAltScreen(), Send(flow::ShowLocalDiffMsg{std::move(diff), std::nullopt}));
      }
    }
    return nullptr;
  }
  if (const auto* shown = msg.as<flow::ShowLocalDiffMsg>()) {
    // The pager is made only when this message arrives, after the alternate screen has been
    // entered.
    diffView = NewPagerView("Local Changes", shown->Diff, *attr_);
    stage = newTaskShowLocalDiff;
    return nullptr;
  }
  return diffChoice.Update(msg);
}

term::Cmd newTaskView::updateShowLocalDiff(const term::Msg& msg) {
  if (IsEscape(msg)) {
    stage = newTaskConfirmLocalDiff;
    inAltScreen = false;
    return term::ExitAltScreen();
  }
  return diffView ? diffView->Update(msg) : nullptr;
}

term::Cmd newTaskView::updateDescription(const term::Msg& msg) {
  // Drops spinner ticks and late repository matches, which would otherwise reach the text area.
  if (!msg.is<term::KeyMsg>()) return nullptr;
  if (IsEscape(msg)) {
    // The typed text is kept; only a new visit or the loading stage clears it.
    stage = newTaskChooseRepo;
    return nullptr;
  }
  if (IsKey(msg, "enter")) {
    // Nothing but white space is no task: the view stays here and says so.
    if (fs::IsBlank(textarea.Value())) {
      err = base::Error(flow::kEmptyDescriptionText);
      return nullptr;
    }
    err.reset();
    stage = newTaskFinalChoice;
    return nullptr;
  }
  return textarea.Update(msg);
}

// Keys go to the choice box, which answers with an optionChosenMsg. Anything but yes returns to
// the description with its text intact.
term::Cmd newTaskView::updateFinalChoice(const term::Msg& msg) {
  if (IsEscape(msg)) {
    // op_ still belongs to the listing or to an earlier request. Cancelling it cannot harm a later
    // one, as create starts a new operation.
    op_.cancel();
    stage = newTaskDescription;
    return nullptr;
  }
  if (msg.is<term::KeyMsg>()) return finalChoice.Update(msg);
  if (const auto* answer = msg.as<optionChosenMsg>()) {
    if (answer->choice == choiceYes) return create();
    return describe();
  }
  return nullptr;
}

// The note in descriptionHead and the request in create both ask this, so what the user reads
// agrees with what is sent.
bool newTaskView::sendsLocalChanges() const {
  return !taskConfig.localDiffs.empty() && taskConfig.repo.FullName == currentRepo();
}

// Sends the request from a command that holds copies of the configuration and the description, so
// later edits do not change it. The source is the repository's full name behind a prefix:
// "owner/site" becomes "github/owner/site".
term::Cmd newTaskView::create() {
  err.reset();
  op_ = term::NewOperation();
  stage = newTaskCreating;
  fs::ProcessRunner* runner = deps_.runner;
  // The working directory's changes belong to its own repository only.
  bool local = sendsLocalChanges();
  // The local commits are collected with git, which may take a while: in the command, with the
  // request, not on the event loop.
  term::Cmd request = [ctx = op_.context(), config = attr_->RequestConfig, source = fmt::format("github/{}", taskConfig.repo.FullName),
                       prompt = textarea.Value(), runner, local, op = op_.id()]() -> term::Msg {
    // Given up before it started: nothing goes out.
    if (ctx.done()) return newTaskCreatedMsg{op, flow::TaskCreatedMsg{"", base::Error("the request is cancelled")}};
    std::vector<flow::GitCommit> commits;
    if (local) {
      if (auto git = fs::NewGitUtil(runner)) {
        git->bindTo(ctx);
        commits = LocalCommits(*git);
      }
    }
    // CreateTask returns a command, which is run on the spot so that collecting the commits and
    // sending them stay one step. The answer is then tagged with the operation's id for
    // updateCreating to check.
    auto created = flow::CreateTask(ctx, config, source, prompt, std::move(commits))();
    return newTaskCreatedMsg{op, created};
  };
  return term::Sequence(spinner.Tick(), std::move(request));
}

term::Cmd newTaskView::updateCreating(const term::Msg& msg) {
  if (msg.is<widgets::SpinnerTickMsg>()) return spinner.Update(msg);
  if (const auto* answer = msg.as<newTaskCreatedMsg>()) {
    if (!op_.answers(answer->op)) return nullptr;
    // Set before the inner message is sent on, because only updateCreated reads it.
    stage = newTaskCreated;
    return Send(answer->created);
  }
  if (IsEscape(msg)) {
    // Given up: the request is cancelled, and its answer, should one still come, is dropped.
    op_.reset();
    return term::Batch(describe(), term::Println(theme::RenderHelp(kCreateCancelledText, attr_->Theme, attr_->Width) + "\n"));
  }
  return nullptr;
}

term::Cmd newTaskView::updateCreated(const term::Msg& msg) {
  if (const auto* created = msg.as<flow::TaskCreatedMsg>()) {
    if (created->Err) {
      // describe leaves err alone, so the description comes back with its text and shows the error
      // where the key hints usually are.
      err = created->Err;
      return describe();
    }
    taskID = created->TaskID;
    return nullptr;
  }
  // Leaving comes first: while this view is in front it receives every message, and a
  // fetchTasksMsg would be dropped here instead of refreshing the table.
  if (msg.is<term::KeyMsg>()) return term::Sequence(Yield<leaveNewTaskViewMsg>(), Yield<fetchTasksMsg>());
  return nullptr;
}

std::string newTaskView::styled(std::string_view text, const styling::Style& style) const {
  return theme::RenderAnyStyle(text, style, attr_->Width);
}

std::string newTaskView::header() const { return styled("Choose a repo", accents().heading); }

// Shared by the description stage and the three after it, so the repository and the note on local
// changes stay in place as the dialogue moves on.
std::vector<std::string> newTaskView::descriptionHead() const {
  std::vector<std::string> lines{header(), styled(taskConfig.repo.FullName, accents().value)};
  if (sendsLocalChanges()) {
    lines.push_back(styled(kLocalChangesNote, accents().note));
  }
  lines.push_back(styled("\nType the task description", accents().heading));
  return lines;
}

std::string newTaskView::View() const {
  auto join = [](const std::vector<std::string>& blocks) {
    // The views point into blocks, which outlives the join, so no text is copied for it.
    std::vector<std::string_view> views(blocks.begin(), blocks.end());
    return styling::JoinVertical(styling::Left, views);
  };
  const theme::Theme& theme = attr_->Theme;
  switch (stage) {
    case newTaskLoadingRepos:
      return join({header(), theme::RenderAnyStyle(fmt::format("{} Loading repos", spinner.View()), {}, attr_->Width)});
    case newTaskChooseRepo:
      // The description box waits for its stage: typed here, the text would go to the list.
      return join({header(), repoList.View(),
                   HelpLine("↑/↓: up/down | enter: select repo | /: filter | esc: go back", theme, attr_->Width)});
    case newTaskConfirmLocalDiff:
      if (gatheringLocalChanges()) {
        return join({header(), styled(taskConfig.repo.FullName, accents().value),
                     theme::RenderAnyStyle(fmt::format("{} Loading local changes", spinner.View()), {}, attr_->Width)});
      }
      return join({header(), styled(taskConfig.repo.FullName, accents().value), accents().choice.Render(diffChoice.View(*attr_))});
    case newTaskShowLocalDiff:
      return inAltScreen && diffView ? diffView->View() : "";
    case newTaskDescription: {
      auto lines = descriptionHead();
      lines.push_back(textarea.View());
      lines.push_back(err ? styled(fmt::format("Error: {}", ShownError(*err)), accents().heading)
                          : HelpLine("enter: create the session | esc: go back", theme, attr_->Width));
      return join(lines);
    }
    case newTaskFinalChoice:
    case newTaskCreating:
    case newTaskCreated: {
      auto lines = descriptionHead();
      // From here on the description is drawn as plain styled text, no longer as an editor.
      lines.push_back(styled(textarea.Value(), accents().value));
      lines.push_back("\n\n");
      if (stage == newTaskFinalChoice) {
        lines.push_back(finalChoice.View(*attr_));
      } else if (stage == newTaskCreating) {
        lines.push_back(theme::RenderAnyStyle(fmt::format("Creating the session  {}", spinner.View()), {}, attr_->Width));
      } else {
        lines.push_back(theme::RenderAnyStyle(
            fmt::format("Session created: {}/session/{}", attr_->RequestConfig.WebUrl, styling::StripTerminalControls(taskID)), {}, attr_->Width));
        lines.push_back(theme::RenderAnyStyle("Press any key to go back to the session table", {}, attr_->Width));
      }
      return join(lines);
    }
  }
  // Every case above returns, so only a stage outside the listed values gets here.
  return "";
}

}  // namespace tolva::tui

// The new-session view: choose a connected repository (the working directory's own is chosen
// for the user), describe the task, confirm, and the session is created on the service with the
// working directory's unpushed commits and uncommitted changes. Its link is shown until the
// next key brings the session table back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "flow/change.h"
#include "flow/commands.h"
#include "fs/git_util.h"
#include "fs/runner.h"
#include "term/commands.h"
#include "term/operation.h"
#include "tui/choice.h"
#include "tui/viewer/pager.h"
#include "tui/shared.h"
#include "widgets/list.h"
#include "widgets/spinner.h"
#include "widgets/textarea.h"

namespace tolva::tui {

enum eNewTaskStage {
  newTaskLoadingRepos = 0,
  newTaskChooseRepo = 1,
  newTaskConfirmLocalDiff = 2,
  newTaskShowLocalDiff = 3,
  newTaskDescription = 4,
  newTaskFinalChoice = 5,
  newTaskCreating = 6,
  newTaskCreated = 7,
};

// A repository was chosen, by the user or because it is the working directory's own.
struct repoChosenMsg {
  flow::Repository repo;
};
// What the git queries found for the chosen repository; `op` tells a late answer for an earlier
// choice from the current one.
struct localDiffsMsg {
  uint64_t op = 0;
  std::vector<std::string> diffs;
};

// The answer to a create request; `op` tells it from the answer to a request the user has given
// up.
struct newTaskCreatedMsg {
  uint64_t op = 0;
  flow::TaskCreatedMsg created;
};

// What the view reaches outside the program through; tests put fakes here.
struct newTaskDeps {
  fs::ProcessRunner* runner = nullptr;                          // git; real processes when null
  std::function<base::Status(std::string_view)> openBrowser;  // fs::OpenBrowser when empty
  std::function<std::string()> currentRepo;                   // local::RepoFullName when empty
  std::optional<int> repoPerPage;                             // the configured value when unset
};

// The working directory's repository (owner/name) as `deps` tells it.
std::string currentRepoOf(const newTaskDeps& deps);

struct newTaskConfig {
  flow::Repository repo;
  std::vector<std::string> localDiffs;  // empty when the working directory has no local changes
};

// The note shown when the working directory's changes go with the session.
inline constexpr const char* kLocalChangesNote =
    "\nNote: Your unpushed commits and uncommitted changes will be sent to Tolva with the session";
inline constexpr const char* kCreateCancelledText = "Creating the session was cancelled.";

// The FullName of the entry that opens the code host's page for connecting another repository.
inline constexpr std::string_view kAddRepoTitle = "<add a new repo>";
bool isAddRepoEntry(const flow::Repository& repo);

// `repos` with an add entry after every perPage − 1 of them, and one at the end; no repositories
// give no entries at all.
std::vector<flow::Repository> appendNewRepos(const std::vector<flow::Repository>& repos, int perPage);
// The code host's page where the service's app is installed on more repositories.
std::string appInstallationURL();

// The non-empty ones of: the diff to the remote branch, the staged and the unstaged changes.
std::vector<std::string> LocalDiffs(const fs::GitUtil& git);
// The commits the remote branch lacks, then the staged and the unstaged changes as the
// pseudo-commits "cachedDiff" and "tempDiff" on top of HEAD.
std::vector<flow::GitCommit> LocalCommits(const fs::GitUtil& git);

// A list entry: a connected repository or an add entry.
class repoItem final : public widgets::ListItem {
 public:
  explicit repoItem(flow::Repository repo) : repo(std::move(repo)) {}
  std::string FilterValue() const override { return repo.FilterValue(); }
  flow::Repository repo;
};

class repoDelegate final : public widgets::ItemDelegate {
 public:
  repoDelegate(int longest, const SharedAttr& attr, std::function<std::string()> currentRepo)
      : longestRepoTitleLen(longest), attr_(&attr), currentRepo_(std::move(currentRepo)) {}
  int Height() const override { return 1; }
  int Spacing() const override { return 0; }
  term::Cmd Update(const term::Msg&, widgets::List&) override { return nullptr; }
  void Render(std::string& out, const widgets::List& list, int index, const widgets::ListItem& item) const override;

  int longestRepoTitleLen;

 private:
  const SharedAttr* attr_;
  std::function<std::string()> currentRepo_;
};

// Lines the new-session view draws around the repository list (its heading and help line).
inline constexpr int kLinesAroundRepoList = 2;

class repoListView {
 public:
  repoListView(const SharedAttr& attr, newTaskDeps deps);

  term::Cmd Init() { return nullptr; }
  // Rebuilds the list: the current repository first, add entries between pages.
  void AddRepos(std::vector<flow::Repository> repos);
  // enter chooses the highlighted entry (the filtered ones while a filter is set).
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  void OnInputChange(std::string_view text) { list.SetFilterText(text); }

  widgets::List list;

 private:
  std::string currentRepo() const;
  term::Cmd choose();
  // The height AddRepos gave the list, within the lines the screen has for it.
  int fittedHeight() const;

  int wantedHeight_ = 0;

  const SharedAttr* attr_;
  newTaskDeps deps_;
};

class newTaskView {
 public:
  newTaskView(SharedAttr& attr, newTaskDeps deps);

  term::Cmd Init() { return nullptr; }
  // Opens the view at its first stage; the command lists the repositories.
  term::Cmd Enter();
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

  repoListView repoList;
  widgets::TextArea textarea;
  widgets::Spinner spinner;
  choiceView diffChoice;
  choiceView finalChoice;
  std::optional<base::Error> err;
  std::string taskID;
  std::optional<pagerView> diffView;
  bool inAltScreen = false;
  eNewTaskStage stage = newTaskLoadingRepos;
  newTaskConfig taskConfig;

  // The local changes of the chosen repository are still being looked up.
  bool gatheringLocalChanges() const { return gather_.id() != 0; }
  // The request under way: the repositories' listing (and the look for the working directory's
  // own among them), or the creation of the session.
  const term::Operation& operation() const { return op_; }
  // The working directory's unpushed commits and uncommitted changes go with the session: the
  // chosen repository is the working directory's, it has local changes, and the user did not
  // decline them.
  bool sendsLocalChanges() const;

 private:
  term::Cmd updateLoadingRepos(const term::Msg& msg);
  term::Cmd updateChooseRepo(const term::Msg& msg);
  term::Cmd updateConfirmLocalDiff(const term::Msg& msg);
  term::Cmd updateShowLocalDiff(const term::Msg& msg);
  term::Cmd updateDescription(const term::Msg& msg);
  term::Cmd updateFinalChoice(const term::Msg& msg);
  term::Cmd updateCreating(const term::Msg& msg);
  term::Cmd updateCreated(const term::Msg& msg);
  // The repositories arrived: list them and look for the working directory's own.
  term::Cmd reposFetched(const flow::SourcesFetchedMsg& fetched);
  term::Cmd repoChosen(const flow::Repository& repo);
  term::Cmd describe();
  term::Cmd create();
  std::string currentRepo() const;
  std::string header() const;
  // The lines every stage from the description on starts with, down to its heading.
  std::vector<std::string> descriptionHead() const;
  std::string styled(std::string_view text, const styling::Style& style) const;

  SharedAttr* attr_;
  newTaskDeps deps_;
  term::Operation op_;
  term::Operation gather_;  // the git queries for the chosen repository's local changes
};

newTaskView NewNewTaskView(SharedAttr& attr, newTaskDeps deps = {});

}  // namespace tolva::tui

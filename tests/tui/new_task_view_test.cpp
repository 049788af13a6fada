/*
 * Drives the new-task screen without a terminal: keys and messages go in, and the checks read the
 * view's stage, its rendered text, the git calls and the HTTP requests. Helpers build repository
 * lists and script the git command lines, and the fixture joins them to one view, its model and a
 * headless screen. Answers of the fake runner and the fake HTTP client have to be scripted before
 * the key or message that sets off the work. Closures given to the view read the fixture's fields
 * at call time, so a test can change the working directory's repository or the browser's result
 * midway. Most tests follow one path: list, choice, description, confirmation, creation.
 */
#include "tui/newtask/new_task_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

#include "base/settings.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/profile.h"
#include "testing/fake_http.h"
#include "testing/fake_runner.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

using tolva::testing::FakeHttpClient;
using tolva::testing::FakeRunner;
using tolva::testing::Headless;
using tolva::testing::ScreenModel;

// Splits at the first slash: "acme/app" gives the full name, then "acme", then "app". Without a
// slash, find returns npos and npos + 1 wraps to 0, so both parts become the whole string.
flow::Repository Repo(const std::string& full) {
  size_t slash = full.find('/');
  return flow::Repository{full, full.substr(0, slash), full.substr(slash + 1)};
}

std::vector<flow::Repository> Repos(std::initializer_list<const char*> names) {
  std::vector<flow::Repository> out;
  for (const char* n : names) out.push_back(Repo(n));
  return out;
}

// Shortens add entries to "add", so that an expected page reads as a plain list of names and the
// entry's real text is checked in one place.
std::vector<std::string> Names(const std::vector<flow::Repository>& repos) {
  std::vector<std::string> out;
  for (const auto& r : repos) out.push_back(isAddRepoEntry(r) ? "add" : r.FullName);
  return out;
}

// Reads the visible items, so an active filter changes the result. The cast to a reference throws
// std::bad_cast if the list ever holds something other than a repoItem.
std::vector<std::string> ListNames(const widgets::List& list) {
  std::vector<std::string> out;
  for (const auto& item : list.VisibleItems()) {
    const auto& repo = dynamic_cast<const repoItem&>(*item).repo;
    out.push_back(isAddRepoEntry(repo) ? "add" : repo.FullName);
  }
  return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the bodies of the requests it passes on.
class RecordingClient final : public flow::HttpClient {
 public:
  explicit RecordingClient(std::shared_ptr<FakeHttpClient> inner) : inner_(std::move(inner)) {}
  // The body has to be copied before the request is moved into the inner client. The inner block
  // ends the lock first, so the mutex is not held during the forwarded call.
  base::Result<flow::HttpResponse> Do(const base::Context& ctx, flow::HttpRequest request) override {
    {
      std::lock_guard lock(mu_);
      bodies_.push_back(request.Body);
    }
    return inner_->Do(ctx, std::move(request));
  }
  // Returns a copy, which stays valid once the lock is gone, and an empty string when no request
  // has passed yet.
  std::string LastBody() const {
    std::lock_guard lock(mu_);
    return bodies_.empty() ? "" : bodies_.back();
  }

 private:
  std::shared_ptr<FakeHttpClient> inner_;
  // Mutable, because the const LastBody has to lock it too.
  mutable std::mutex mu_;
  std::vector<std::string> bodies_;
};

// Scripts the git runs of the working directory on a FakeRunner, in the form the git utility
// sends them (read-only options first, diffs without external drivers).
class ScriptedGit {
 public:
  // Keeps only a reference, so the runner must outlive this object.
  explicit ScriptedGit(FakeRunner& runner) : runner_(runner) {}

  // Builds the full command line from the short one. {"diff", "--cached"} becomes git
  // --no-optional-locks, the read-only options, then diff --no-ext-diff --no-textconv --cached.
  // The arguments must not be empty, since front() is read unconditionally.
  void On(std::vector<std::string> args, fs::CommandOutput out) {
    std::vector<std::string> argv{"git", "--no-optional-locks"};
    for (const char* o : fs::ReadOnlyGitOptions()) argv.emplace_back(o);
    // The two switches belong to the diff subcommand, so they go right after it and before its own
    // arguments.
    if (args.front() == "diff") args.insert(args.begin() + 1, {"--no-ext-diff", "--no-textconv"});
    argv.insert(argv.end(), args.begin(), args.end());
    runner_.On(std::move(argv), std::move(out));
  }
  // Every git utility first asks which filter drivers to switch off.
  void NewUtil() {
    // Goes to the runner directly, because this query does not carry the read-only options that On
    // would add.
    runner_.On({"git", "--no-optional-locks", "config", "--name-only", "--get-regexp", "^filter\\."}, FakeRunner::Ok());
  }
  // Two git runs in total: the filter query and the failing status. The filter test counts on
  // exactly these two.
  void NotARepository() {
    NewUtil();
    On({"status"}, FakeRunner::Failed(128, "fatal: not a git repository"));
  }
  // A checkout of `full` on the code host.
  void CheckoutOf(const std::string& full) {
    NewUtil();
    On({"status"}, FakeRunner::Ok());
    On({"status"}, FakeRunner::Ok());
    On({"remote"}, FakeRunner::Ok("origin\n"));
    // The remote's address is built from the configured host, so the script follows the settings.
    // Nothing is inserted between host and name, so the setting has to end with its own separator.
    On({"remote", "get-url", "--all", "--end-of-options", "origin"},
       FakeRunner::Ok(base::GetSettings().CodeHostUrl + full + ".git\n"));
  }
  // Scripts the three diffs that decide whether there is anything local: main against origin's
  // main, the index, and the working tree. An empty string stands for a run that succeeded and
  // found no difference.
  void LocalChanges(const std::string& ahead, const std::string& staged, const std::string& unstaged) {
    NewUtil();
    On({"branch", "--show-current"}, FakeRunner::Ok("main\n"));
    On({"remote"}, FakeRunner::Ok("origin\n"));
    On({"diff", "refs/remotes/origin/main", "refs/heads/main", "--"}, FakeRunner::Ok(ahead));
    On({"diff", "--cached"}, FakeRunner::Ok(staged));
    On({"diff"}, FakeRunner::Ok(unstaged));
  }
  // Two commits ahead of the remote (r0 → c1 → c2), and staged and unstaged changes on top.
  void CommitsAheadAndChanges() {
    NewUtil();
    On({"remote"}, FakeRunner::Ok("origin\n"));
    On({"branch", "--show-current"}, FakeRunner::Ok("main\n"));
    On({"ls-remote", "--upload-pack=git-upload-pack", "--end-of-options", "origin", "refs/heads/main"},
       FakeRunner::Ok("r0\trefs/heads/main\n"));
    // r0^@ names the parents of r0, so r0 itself stays in the list as the base. Read from oldest
    // to newest, r0, c1, c2 give two neighbouring pairs and so two patches; the staged and
    // unstaged diffs bring the total to four.
    On({"rev-list", "HEAD", "--not", "r0^@"}, FakeRunner::Ok("c2\nc1\nr0\n"));
    On({"diff", "r0", "c1"}, FakeRunner::Ok("patch r0..c1\n"));
    On({"diff", "c1", "c2"}, FakeRunner::Ok("patch c1..c2\n"));
    On({"diff", "--cached"}, FakeRunner::Ok("staged patch\n"));
    On({"diff"}, FakeRunner::Ok("unstaged patch\n"));
    On({"rev-parse", "HEAD"}, FakeRunner::Ok("c2\n"));
  }
  // Outside a repository the local commits come to nothing.
  void NoCommits() {
    NewUtil();
    On({"remote"}, FakeRunner::Failed(128, "fatal: not a git repository"));
    On({"branch", "--show-current"}, FakeRunner::Failed(128, "fatal: not a git repository"));
    On({"diff", "--cached"}, FakeRunner::Failed(128, "fatal: not a git repository"));
    On({"diff"}, FakeRunner::Failed(128, "fatal: not a git repository"));
  }

 private:
  FakeRunner& runner_;
};

TEST(AppendNewRepos, AnAddEntryClosesEveryPage) {
  // The page size counts the add entry: a size of 3 holds two repositories and one add entry. A
  // short last page is closed as well (r/5, add), a full last page gets no second entry, and no
  // repositories give no entry at all.
  struct Case {
    std::vector<flow::Repository> repos;
    int perPage;
    std::vector<std::string> want;
  } cases[] = {
      {Repos({"r/1", "r/2", "r/3", "r/4", "r/5"}), 3, {"r/1", "r/2", "add", "r/3", "r/4", "add", "r/5", "add"}},
      {Repos({"r/1", "r/2", "r/3", "r/4"}), 3, {"r/1", "r/2", "add", "r/3", "r/4", "add"}},
      {Repos({"r/1", "r/2"}), 2, {"r/1", "add", "r/2", "add"}},
      {Repos({"r/1", "r/2"}), 10, {"r/1", "r/2", "add"}},
      {{}, 3, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Names(appendNewRepos(c.repos, c.perPage)), c.want) << c.repos.size() << " repos, " << c.perPage << " a page";
  }
  auto items = appendNewRepos(Repos({"r/1"}), 3);
  // Compares the whole value, since Names hides it behind "add": the text stands in the full name
  // and the other two fields stay empty.
  EXPECT_EQ(items.back(), (flow::Repository{"<add a new repo>", "", ""}));
}

// Holds one view at a time with the model that refers to it and the screen that drives the model.
// The fakes outlive view, model and screen, so scripts and recorded calls carry over when a test
// opens the view again in a loop.
class NewTaskViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake client is wrapped so that tests can read request bodies. They cast the client in
    // attr_ back to RecordingClient, which holds only as long as it is set here.
    attr_ = ScreenTestAttr(std::make_shared<RecordingClient>(http_));
    attr_.Width = 100;
    attr_.Height = 40;
  }

  void TearDown() override {
    // The screen goes first, while the model and the view beneath it still exist.
    screen_.reset();
  }

  // The callbacks capture the fixture and not copies of its fields: currentRepo returns current_
  // as it is at the call, and openBrowser notes the address before it returns browserResult_, so
  // failed attempts are counted too.
  newTaskDeps Deps(std::optional<int> perPage = 10) {
    return newTaskDeps{.runner = &runner_,
                       .openBrowser =
                           [this](std::string_view url) {
                             opened_.emplace_back(url);
                             return browserResult_;
                           },
                       .currentRepo = [this] { return current_; },
                       .repoPerPage = perPage};
  }

  // Takes the old stack down from the outside in, because replacing the view first would leave the
  // model referring to a destroyed object. The returned reference is good until the next Open.
  // Sizes in attr_ have to be set before the call.
  newTaskView& Open(std::optional<int> perPage = 10) {
    screen_.reset();
    model_.reset();
    view_.emplace(NewNewTaskView(attr_, Deps(perPage)));
    model_.emplace(*view_);
    screen_.emplace(*model_);
    return *view_;
  }

  // The repositories arrive; the working directory is no checkout of any of them.
  newTaskView& Listed(std::vector<flow::Repository> repos) {
    auto& v = Open();
    // Scripted before the message, because the arrival of the repositories is what makes the view
    // ask git about the working directory.
    git_.NotARepository();
    screen_->Send(flow::SourcesFetchedMsg{std::move(repos), std::nullopt});
    return v;
  }

  SharedAttr attr_;
  std::shared_ptr<FakeHttpClient> http_ = std::make_shared<FakeHttpClient>();
  FakeRunner runner_;
  // Declared after runner_, since it binds a reference to it on construction.
  ScriptedGit git_{runner_};
  // Matches no repository in these tests, so nothing is marked or chosen until a test sets another
  // name.
  std::string current_ = "unknown/unknown";
  std::vector<std::string> opened_;
  base::Status browserResult_;
  // These three are optional so that Open can rebuild them. Their order matters: members are
  // destroyed in reverse, so the screen goes before the model and the model before the view.
  std::optional<newTaskView> view_;
  std::optional<ScreenModel<newTaskView>> model_;
  std::optional<Headless> screen_;
};

TEST_F(NewTaskViewTest, APageSettingBelowThreeCountsAsTwo) {
  // Sizes 0, 1 and 2 give the same pages of one repository and one add entry, while 3 is the first
  // value taken as it stands.
  for (int perPage : {0, 1, 2, 3}) {
    auto& v = Open(perPage);
    // Fills the list directly instead of sending the fetched message, so no git answers are
    // needed.
    v.repoList.AddRepos(Repos({"r/1", "r/2", "r/3"}));
    std::vector<std::string> want = perPage < 3 ? std::vector<std::string>{"r/1", "add", "r/2", "add", "r/3", "add"}
                                                : std::vector<std::string>{"r/1", "r/2", "add", "r/3", "add"};
    EXPECT_EQ(ListNames(v.repoList.list), want) << "repo_per_page " << perPage;
    // The height follows the corrected size plus six lines: 0, 1 and 2 give 8, and 3 gives 9.
    EXPECT_EQ(v.repoList.list.Height(), std::max(perPage, 2) + 6) << "repo_per_page " << perPage;
  }
}

TEST_F(NewTaskViewTest, NoConnectedRepositoryListsNothing) {
  auto& v = Listed({});
  EXPECT_EQ(v.stage, newTaskChooseRepo);
  EXPECT_TRUE(v.repoList.list.Items().empty());
  screen_->Key("enter");
  EXPECT_EQ(v.stage, newTaskChooseRepo) << "enter on an empty list chooses nothing";
  // An empty list has no add entry either, so enter must not open the browser.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(NewTaskViewTest, TheWorkingDirectorysRepositoryLeadsMarkedAndIsChosenWithoutAKey) {
  auto& v = Open();
  // Set before the repositories arrive, because the arrival is when the view looks for the working
  // directory's repository and chooses it.
  current_ = "acme/app";
  git_.CheckoutOf("acme/app");
  // The automatic choice looks up local changes at once. Three empty diffs mean a clean checkout,
  // so the view neither asks a question nor shows the note.
  git_.LocalChanges("", "", "");
  screen_->Send(flow::SourcesFetchedMsg{Repos({"acme/lib", "acme/app", "zed/x"}), std::nullopt});

  EXPECT_EQ(v.stage, newTaskDescription) << "straight to the description";
  EXPECT_EQ(v.taskConfig.repo, Repo("acme/app"));
  EXPECT_TRUE(v.textarea.Focused());
  std::string view = testing::TrimLines(screen_->View());
  EXPECT_TRUE(Has(view, "Choose a repo\n acme/app\n\n Type the task description")) << view;
  EXPECT_FALSE(Has(view, "Note:")) << "no local changes, no note";
  EXPECT_TRUE(Has(view, "enter: create the session | esc: go back"));

  screen_->Key("esc");
  EXPECT_EQ(v.stage, newTaskChooseRepo);
  // acme/app was sent second and now stands first; the others keep their order.
  EXPECT_EQ(ListNames(v.repoList.list), (std::vector<std::string>{"acme/app", "acme/lib", "zed/x", "add"}));
  view = testing::TrimLines(screen_->View());
  EXPECT_TRUE(Has(view, "> acme/app (current repo)")) << view;
  EXPECT_TRUE(Has(view, "\n  acme/lib\n")) << "the other entries are unmarked\n" << view;
  EXPECT_TRUE(Has(view, "Available repos"));
  EXPECT_TRUE(Has(view, "↑/↓: up/down | enter: select repo | /: filter | esc: go back"));
}

// What a terminal of `height` lines shows of a taller view: its last lines.
std::string OnScreen(const std::string& view, int height) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Cuts at each newline. What follows the last newline becomes a line of its own even if empty,
  // so a trailing newline uses up a row as it does on a terminal.
  for (size_t nl; (nl = view.find('\n', start)) != std::string::npos; start = nl + 1) lines.push_back(view.substr(start, nl - start));
  lines.push_back(view.substr(start));
  std::string out;
  // Skips the lines that have scrolled off: 30 lines on a height of 24 start at index 6. The
  // comparison comes first because the unsigned subtraction would wrap around for a view shorter
  // than the screen.
  for (size_t i = lines.size() > static_cast<size_t>(height) ? lines.size() - height : 0; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

TEST_F(NewTaskViewTest, TheHeadingAndTheCursorStayOnScreenAtEverySize) {
  std::vector<flow::Repository> repos;
  for (int i = 1; i <= 25; ++i) repos.push_back(Repo(fmt::format("acme/repo-{:02d}", i)));
  repos.push_back(Repo("acme-industries-international/a-repository-with-a-very-long-name-indeed-for-testing"));
  const struct {
    int width, height;
  } sizes[] = {{60, 20}, {80, 24}, {120, 40}, {200, 60}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(fmt::format("{}x{}", size.width, size.height));
    // The view gets nine tenths of the terminal, at most 200 columns being counted: 120 gives 108.
    // It has to be set before Listed, which builds the view from attr_.
    attr_.Width = static_cast<int>(std::min(size.width, 200) * 0.9);
    attr_.Height = size.height;
    auto& v = Listed(repos);
    screen_->Resize(size.width, size.height);
    auto check = [&](const std::string& cursorEntry) {
      std::string view = screen_->View();
      // Newlines plus one is the number of rows. More rows than the terminal has would push the
      // heading off the top.
      EXPECT_LE(static_cast<int>(std::count(view.begin(), view.end(), '\n')) + 1, size.height) << view;
      std::string shown = OnScreen(view, size.height);
      EXPECT_TRUE(Has(shown, "Choose a repo")) << shown;
      EXPECT_TRUE(Has(shown, "> " + cursorEntry)) << shown;
      // The repositories are counted, not the entries that lead to connecting more.
      EXPECT_TRUE(Has(shown, "26 Repos")) << shown;
      EXPECT_FALSE(Has(shown, "Type the task description")) << "no description box before a repository is chosen";
      for (std::string_view line : styling::SplitLines(view)) EXPECT_LE(styling::StringWidth(line), size.width) << line;
    };
    check("acme/repo-01");
    for (int i = 0; i < 14; ++i) screen_->Key("down");
    // The entry is read from the list and not computed, so the check does not depend on where the
    // add entries fall among the first fifteen. The selection can be null, hence the test before
    // the cast and the assertion after it.
    std::string at = v.repoList.list.SelectedItem() ? dynamic_cast<const repoItem&>(*v.repoList.list.SelectedItem()).repo.FullName : "";
    ASSERT_FALSE(at.empty());
    check(isAddRepoEntry(Repo(at)) ? "<add a new repo>" : at);
    screen_->Key("end");
    std::string shown = OnScreen(screen_->View(), size.height);
    EXPECT_TRUE(Has(shown, "> <add a new repo>")) << "the last entry, in sight\n" << shown;
    // The long name has 83 characters, so it cannot fit at 60 or 80 columns. It sits just before
    // the final add entry, which is why it is in sight after "end".
    if (size.width < 100) {
      EXPECT_TRUE(Has(shown, "acme-industries-international/a-repository-with")) << shown;
      EXPECT_FALSE(Has(shown, "for-testing")) << shown;
      EXPECT_TRUE(Has(shown, "…")) << "a long name is cut with a sign\n" << shown;
    }
  }
}

TEST_F(NewTaskViewTest, EnterWhileTypingAFilterChoosesTheHighlightedMatchAndClearsTheFilter) {
  auto& v = Listed(Repos({"acme/app", "acme/lib", "zed/tools"}));
  screen_->Keys("/", "t", "o", "o");
  ASSERT_EQ(v.repoList.list.GetFilterState(), widgets::FilterState::Filtering);
  // Filtering changes the visible items, and the best match has to be first, since enter takes the
  // highlighted one.
  ASSERT_EQ(ListNames(v.repoList.list)[0], "zed/tools");
  screen_->Key("enter");
  EXPECT_EQ(v.taskConfig.repo, Repo("zed/tools"));
  EXPECT_EQ(v.stage, newTaskDescription) << "a repository that is not the working directory's: no git, no question";
  EXPECT_EQ(v.repoList.list.GetFilterState(), widgets::FilterState::Unfiltered);
  // Three repositories and the add entry: with the filter cleared, the full list is back.
  EXPECT_EQ(v.repoList.list.VisibleCount(), 4);
  EXPECT_TRUE(runner_.Calls().size() == 2u) << "only the look for the working directory's repository ran git";
}

TEST_F(NewTaskViewTest, TheAddEntryOpensTheInstallationPageEachTimeAndSaysWhenItCannot) {
  auto& v = Listed(Repos({"acme/app"}));
  screen_->Keys("down", "enter");
  std::string page = appInstallationURL();
  EXPECT_TRUE(page.ends_with("/apps/halvic-labs-tolva/installations/select_target")) << page;
  // Guards against a doubled slash where the host and the path meet.
  EXPECT_FALSE(Has(page, "//apps")) << page;
  EXPECT_EQ(opened_, std::vector<std::string>{page});
  EXPECT_EQ(v.stage, newTaskChooseRepo) << "the list stays";
  EXPECT_EQ(v.repoList.list.Index(), 1) << "and so does the cursor";

  // Takes effect on the next press without reopening the view, because the callback reads the
  // field when it is called.
  browserResult_ = base::Fail("no browser here");
  screen_->Key("enter");
  EXPECT_EQ(opened_.size(), 2u);
  EXPECT_EQ(screen_->PrintedText(),
            "Failed to open browser: no browser here. Please navigate to the URL " + page + " manually.");
}

TEST_F(NewTaskViewTest, AnEmptyDescriptionCannotBeConfirmed) {
  auto& v = Listed(Repos({"acme/app"}));
  screen_->Key("enter");
  ASSERT_EQ(v.stage, newTaskDescription);
  // Empty, or nothing but white space: no task, and the view says so where its help line was.
  for (const char* blank : {"", " ", "  \t "}) {
    v.textarea.SetValue(blank);
    screen_->Key("enter");
    EXPECT_EQ(v.stage, newTaskDescription) << "'" << blank << "'";
    EXPECT_TRUE(Has(screen_->View(), "Error: The session description is empty.")) << screen_->View();
  }
  // Refused descriptions must not reach the network.
  EXPECT_TRUE(http_->Requests().empty());
  v.textarea.Reset();
  screen_->Type("Fix it");
  screen_->Key("enter");
  EXPECT_EQ(v.stage, newTaskFinalChoice);
  std::string view = testing::TrimLines(screen_->View());
  EXPECT_TRUE(Has(view, "Type the task description\n Fix it\n")) << view;
  EXPECT_TRUE(Has(view, "Create a new remote session based on the description and selected repo?")) << view;
  // The cursor starts on "yes", so one step down selects "no".
  screen_->Keys("down", "enter");
  EXPECT_EQ(v.stage, newTaskDescription) << "\"no\" goes back to the description";
  EXPECT_EQ(v.textarea.Value(), "Fix it");
}

TEST_F(NewTaskViewTest, TheNoteShowsOnlyForTheWorkingDirectorysRepositoryWithLocalChanges) {
  struct Case {
    const char* name;
    std::string chosen;
    std::vector<std::string> diffs;  // ahead, staged, unstaged; none: git is not asked
    bool note;
  } cases[] = {
      {"unstaged changes", "acme/app", {"", "", "+x\n"}, true},
      {"commits ahead", "acme/app", {"+y\n", "", ""}, true},
      {"clean checkout", "acme/app", {"", "", ""}, false},
      {"another repository", "acme/lib", {}, false},
  };
  for (const auto& c : cases) {
    auto& v = Listed(Repos({"acme/app", "acme/lib"}));
    // Set only after Listed, so that the arriving repositories do not lead to an automatic choice;
    // the message below then makes the choice under test.
    current_ = "acme/app";
    // For another repository nothing is scripted, as the view is not expected to run git for it.
    if (!c.diffs.empty()) git_.LocalChanges(c.diffs[0], c.diffs[1], c.diffs[2]);
    screen_->Send(repoChosenMsg{Repo(c.chosen)});
    ASSERT_EQ(v.stage, newTaskDescription) << c.name;
    EXPECT_EQ(Has(screen_->View(), "Note: Your unpushed commits and uncommitted changes will be sent to Tolva with the session"),
              c.note)
        << c.name << "\n" << screen_->View();
    // The fixture is shared by the loop's rounds, so the next Listed must again find a working
    // directory that matches nothing.
    current_ = "unknown/unknown";
  }
}

TEST_F(NewTaskViewTest, LocalChangesAreLookedUpOffTheEventLoopAndEscGivesUpWaiting) {
  auto& v = Listed(Repos({"acme/app"}));
  current_ = "acme/app";
  size_t before = runner_.Calls().size();
  // Calls the view directly and not through the screen, which would run the returned command.
  // Holding the command here lets the test press esc first and run the queries later.
  term::Cmd cmd = v.Update(repoChosenMsg{Repo("acme/app")});
  EXPECT_EQ(runner_.Calls().size(), before) << "Update itself runs no git";
  EXPECT_EQ(v.stage, newTaskConfirmLocalDiff);
  EXPECT_TRUE(v.gatheringLocalChanges());
  EXPECT_TRUE(Has(screen_->View(), "Loading local changes")) << screen_->View();
  EXPECT_FALSE(Has(screen_->View(), "It seems your repo")) << "no question before anything is known";

  screen_->Key("esc");
  EXPECT_EQ(v.stage, newTaskChooseRepo);

  // The queries finish after all; their answer is for a choice given up.
  git_.LocalChanges("", "", "+late\n");
  ASSERT_TRUE(cmd);
  // The command yields a batch, whose parts are run by hand below. Only the one that answers with
  // the local diffs matters; other messages are skipped.
  term::Msg batch = cmd();
  ASSERT_TRUE(batch.is<term::BatchMsg>());
  int answers = 0;
  for (const term::Cmd& c : batch.as<term::BatchMsg>()->cmds) {
    term::Msg m = c();
    if (!m.is<localDiffsMsg>()) continue;
    ++answers;
    // The empty ahead and staged diffs are left out, so one entry remains of three.
    EXPECT_EQ(m.as<localDiffsMsg>()->diffs, std::vector<std::string>{"+late\n"});
    screen_->Send(m);
  }
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(v.stage, newTaskChooseRepo);
  // The late answer must not fill in the configuration either, or the changes could travel with a
  // later choice.
  EXPECT_TRUE(v.taskConfig.localDiffs.empty());
}

TEST_F(NewTaskViewTest, ShowMeTheDiffPagesTheLocalChangesInTheAlternateScreen) {
  auto& v = Listed(Repos({"acme/app"}));
  // Stage and diffs are set by hand, which reaches the question without scripting git.
  v.stage = newTaskConfirmLocalDiff;
  v.taskConfig.localDiffs = {"+first\n", "-second\n"};
  EXPECT_TRUE(Has(screen_->View(), "It seems your repo contains some local changes, do you wish to send these changes to Tolva as well?"));
  screen_->Send(optionChosenMsg{choiceShowDiff});
  EXPECT_EQ(v.stage, newTaskShowLocalDiff);
  EXPECT_TRUE(screen_->InAltScreen());
  std::string view = testing::TrimLines(screen_->View());
  EXPECT_TRUE(Has(view, "Local Changes")) << view;
  // Three newlines in a row: the first ends the first diff, the other two separate it from the
  // next.
  EXPECT_TRUE(Has(view, "+first\n\n\n-second")) << "the diffs joined with a blank line\n" << view;
  screen_->Key("esc");
  EXPECT_EQ(v.stage, newTaskConfirmLocalDiff);
  EXPECT_FALSE(screen_->InAltScreen());
  screen_->Send(optionChosenMsg{choiceNo});
  EXPECT_EQ(v.stage, newTaskDescription);
  EXPECT_TRUE(v.taskConfig.localDiffs.empty()) << "\"no\" drops the local changes";
}

TEST_F(NewTaskViewTest, AFailedCreateReturnsToTheDescriptionWithTheErrorAndYesRetries) {
  auto& v = Listed(Repos({"acme/app"}));
  screen_->Key("enter");
  screen_->Type("Fix it");
  screen_->Key("enter");
  // Scripted between the two presses of enter: the one above opens the confirmation, the one below
  // answers "yes" and sends the request.
  http_->On("POST", "/tasks", 500, R"({"error":{"message":"backend down"}})", false);
  screen_->Key("enter");
  EXPECT_EQ(v.stage, newTaskDescription);
  std::string view = screen_->View();
  EXPECT_TRUE(Has(view, "Error: ")) << view;
  EXPECT_FALSE(Has(view, "enter: create the session")) << "the error takes the help line's place";
  EXPECT_EQ(v.textarea.Value(), "Fix it");

  screen_->Key("!");
  EXPECT_EQ(v.stage, newTaskDescription) << "a key no longer leaves";
  EXPECT_EQ(v.textarea.Value(), "Fix it!");

  // The retry passes through the confirmation again, so it takes two presses: this one confirms
  // the edited description, the next one answers "yes".
  screen_->Key("enter");
  http_->On("POST", "/tasks", 200, R"({"taskId":"t-2"})", false);
  screen_->Key("enter");
  EXPECT_EQ(v.stage, newTaskCreated);
  // The error of the first attempt must be gone, or the view would show it beside the new link.
  EXPECT_FALSE(v.err);
  EXPECT_TRUE(Has(screen_->View(), "Session created: http://web/session/t-2")) << screen_->View();
}

// The working directory's unpushed commits and uncommitted changes go only to its own
// repository, and only when the user did not decline them.
TEST_F(NewTaskViewTest, LocalChangesGoOnlyWithTheWorkingDirectorysRepositoryAndWhenNotDeclined) {
  struct Case {
    const char* name;
    const char* chosen;
    bool declined;
    bool sent;
  } cases[] = {
      {"its own repository", "acme/app", false, true},
      {"declined", "acme/app", true, false},
      {"another repository", "acme/lib", false, false},
  };
  for (const auto& c : cases) {
    auto& v = Listed(Repos({"acme/app", "acme/lib"}));
    current_ = "acme/app";
    if (std::string(c.chosen) == "acme/app") git_.LocalChanges("+ahead\n", "", "");
    screen_->Send(repoChosenMsg{Repo(c.chosen)});
    if (c.declined) {
      // Choosing the repository led straight to the description, so the question is put back by
      // hand in order to be declined.
      v.stage = newTaskConfirmLocalDiff;
      screen_->Send(optionChosenMsg{choiceNo});
    }
    ASSERT_EQ(v.stage, newTaskDescription) << c.name;
    EXPECT_EQ(Has(screen_->View(), "will be sent to Tolva with the session"), c.sent) << c.name << "\n" << screen_->View();
    screen_->Type("Fix it").Key("enter");
    // Creating the task reads the commits anew with other git commands than the note did, so they
    // need a script of their own.
    if (c.sent) git_.CommitsAheadAndChanges();
    http_->On("POST", "/tasks", 200, R"({"taskId":"t-1"})", false);
    screen_->Key("enter");
    ASSERT_EQ(v.stage, newTaskCreated) << c.name;
    auto body = nlohmann::json::parse(static_cast<RecordingClient&>(*attr_.RequestConfig.Client).LastBody());
    // A body without the key and one with an empty list both count as no commits.
    size_t commits = body.contains("localCommits") ? body["localCommits"].size() : 0;
    // Four entries: the patches r0..c1 and c1..c2, the staged diff and the unstaged diff.
    EXPECT_EQ(commits, c.sent ? 4u : 0u) << c.name << "\n" << body.dump(2);
    current_ = "unknown/unknown";
  }
}

TEST_F(NewTaskViewTest, EscWhileCreatingCancelsTheRequestAndGoesBackToTheDescription) {
  auto& v = Listed(Repos({"acme/app"}));
  screen_->Key("enter");
  screen_->Type("Fix it").Key("enter");
  ASSERT_EQ(v.stage, newTaskFinalChoice);
  // Holding the chosen option's follow-up keeps the view in the creating stage. Without it, one
  // press of enter would run through to the result and leave no moment for esc.
  screen_->Hold("optionChosenMsg").Key("enter");  // yes: the request is on its way
  ASSERT_EQ(v.stage, newTaskCreating);
  screen_->Key("esc");
  EXPECT_EQ(v.stage, newTaskDescription);
  EXPECT_EQ(v.textarea.Value(), "Fix it");
  EXPECT_TRUE(Has(screen_->PrintedText(), "Creating the session was cancelled."));
  screen_->Release();  // whatever the request still yields belongs to the request given up
  EXPECT_EQ(v.stage, newTaskDescription);
  EXPECT_FALSE(v.err);
  EXPECT_FALSE(Has(screen_->View(), "Session created")) << screen_->View();
  EXPECT_TRUE(http_->Requests().empty()) << "the cancelled request never went out";
}

TEST_F(NewTaskViewTest, EscWhileLoadingCancelsTheFetchAndLeaves) {
  auto& v = Open();
  (void)v.Enter();  // the listing starts (its command is not run: the answer below stands for it)
  screen_->Send(flow::SourcesFetchedMsg{{}, base::Error("service unavailable")});
  // A failed listing prints its error and stays in the loading stage, so esc is the way out that
  // is tested next.
  EXPECT_EQ(v.stage, newTaskLoadingRepos);
  EXPECT_EQ(testing::TrimLines(screen_->PrintedText()), "service unavailable\n");
  EXPECT_TRUE(Has(screen_->View(), "Loading repos"));
  ASSERT_TRUE(v.operation().running());
  screen_->Key("esc");
  EXPECT_FALSE(v.operation().running()) << "the listing is given up";
  // The view does not close itself; it sends a message asking to be left.
  EXPECT_EQ(screen_->Delivered().back(), "leaveNewTaskViewMsg");
}

std::string SourcesJSON() {
  return R"({"sources":[
    {"sourceId":"github/acme/app","sourceStatus":"SOURCE_STATUS_ACTIVE","rindleSource":{"githubSource":{"repoOwner":"acme","repoName":"app"}}},
    {"sourceId":"github/acme/lib","sourceStatus":"SOURCE_STATUS_ACTIVE","rindleSource":{"githubSource":{"repoOwner":"acme","repoName":"lib"}}}]})";
}

TEST_F(NewTaskViewTest, FromTheTableToTheLinkAndBackWithTheLocalCommits) {
  // Runs the main model on a screen of its own instead of the fixture's, so that switching between
  // the table and the new-task view is covered too.
  auto model = InitialModel(false, attr_, taskTableDeps{.runner = &runner_});
  Headless screen(*model);
  // Needed before Init, which makes the table load its sessions.
  http_->On("GET", "/tasks", 200, R"({"tasks":[]})", false);
  screen.Init();
  screen.Resize(100, 40);

  http_->On("GET", "/sources", 200, SourcesJSON(), false);
  // Both the sources and the git answer must be in place before the view is entered, since
  // entering starts the listing and its arrival starts the look at the working directory.
  git_.NotARepository();
  screen.Send(enterNewTaskViewMsg{});
  ASSERT_TRUE((model->front() == screenInFront::NewTaskView));
  newTaskView& v = *model->newTaskView();
  ASSERT_EQ(v.stage, newTaskChooseRepo);
  EXPECT_TRUE(Has(screen.View(), "> acme/app")) << screen.View();

  screen.Keys("down", "enter");
  ASSERT_EQ(v.stage, newTaskDescription);
  screen.Type("Write unit tests");
  screen.Key("enter");
  http_->On("POST", "/tasks", 200, R"({"taskId":"t-42"})", false);
  // Counted just before the confirming key, so that the comparison further down covers the
  // creation alone.
  size_t gitRuns = runner_.Calls().size();
  screen.Key("enter");
  ASSERT_EQ(v.stage, newTaskCreated);
  std::string view = testing::TrimLines(screen.View());
  EXPECT_TRUE(Has(view, " acme/lib\n")) << view;
  EXPECT_TRUE(Has(view, "Session created: http://web/session/t-42\nPress any key to go back to the session table")) << view;

  auto body = nlohmann::json::parse(static_cast<RecordingClient&>(*attr_.RequestConfig.Client).LastBody());
  EXPECT_EQ(body["sourceId"], "github/acme/lib");
  EXPECT_EQ(body["description"], "Write unit tests");
  // acme/lib is not the working directory's repository: its changes stay home.
  EXPECT_TRUE(!body.contains("localCommits") || body["localCommits"].empty()) << body.dump(2);
  EXPECT_EQ(runner_.Calls().size(), gitRuns) << "git is not even asked";

  // A new answer for the table, which asks for the sessions again when the key below leaves the
  // view.
  http_->On("GET", "/tasks", 200, R"({"tasks":[{"id":"t-42","title":"Write unit tests","description":"Write unit tests","sourceId":"github/acme/lib","taskStatus":"QUEUED"}]})", false);
  screen.Key("x");
  EXPECT_FALSE((model->front() == screenInFront::NewTaskView));
  EXPECT_TRUE(Has(screen.View(), "Write unit tests")) << "the table reloaded\n" << screen.View();
}

// Every stage of the view whole, at 80x24 and 200x60: the repositories loading, the list, the
// description with the note about local changes, the confirmation, the request on its way and
// the link. The spinner's glyphs are chosen at random and masked.
TEST_F(NewTaskViewTest, EveryStageWholeAtTwoSizes) {
  auto masked = [&] {
    std::string v = testing::TrimLines(screen_->View());
    if (size_t at = v.find(" Loading repos"); at != std::string::npos) v.replace(0, at, " Choose a repo\n<spinner>");
    // The searched text is 22 characters long with its two trailing spaces, so the replacement
    // starts at the spinner's glyph and runs to the end.
    if (size_t at = v.find("Creating the session  "); at != std::string::npos) v.replace(at + 22, std::string::npos, "<spinner>");
    return v;
  };
  const std::string list =
      " Choose a repo\n\n     Available repos\n\n    2 Repos\n\n  > acme/app\n  acme/lib\n  <add a new repo>\n\n\n\n"
      "↑/↓: up/down | enter: select repo | /: filter | esc: go back";
  for (auto [w, h] : {std::pair{80, 24}, std::pair{200, 60}}) {
    SCOPED_TRACE(w);
    // 80 columns give 72 and 200 give 180. Both values must be set before Open builds the view.
    attr_.Width = std::min(w, 200) * 9 / 10;
    attr_.Height = h;
    // Two columns go to the side borders, leaving 70 or 178 for the text.
    int inner = attr_.Width - 2;
    std::string edge = "+" + std::string(static_cast<size_t>(inner), '-') + "+\n";
    // Pads the text to the inner width. It counts bytes, which equal columns only for ASCII text,
    // and the text must not be longer than the inner width, or the unsigned subtraction wraps.
    auto row = [&](std::string text) { return "|" + text + std::string(static_cast<size_t>(inner) - text.size(), ' ') + "|\n"; };
    // The sentence has 90 characters and a leading space, so it breaks into two lines at a width
    // of 72 and stays on one at 180.
    std::string note = w == 80 ? " Note: Your unpushed commits and uncommitted changes will be sent to\n Tolva with the session"
                               : " Note: Your unpushed commits and uncommitted changes will be sent to Tolva with the session";
    std::string head = " Choose a repo\n acme/app\n\n" + note + "\n\n Type the task description\n";
    std::string described = head + " Fix the flaky test\n\n\n\n";

    auto& v = Open();
    screen_->Send(term::WindowSizeMsg{attr_.Width, h});
    (void)v.Enter();
    EXPECT_EQ(masked(), " Choose a repo\n<spinner> Loading repos");
    git_.NotARepository();
    screen_->Send(flow::SourcesFetchedMsg{Repos({"acme/app", "acme/lib"}), std::nullopt});
    EXPECT_EQ(masked(), list);

    // Changed only once the list is shown; otherwise acme/app would be chosen on arrival and the
    // list stage could not be compared.
    current_ = "acme/app";
    git_.LocalChanges("", "", "+x\n");
    screen_->Key("enter");
    std::string box = edge + row(" What do you want Tolva to work on?");
    // Six blank rows under the prompt make the description box seven rows high inside its borders.
    for (int i = 0; i < 6; ++i) box += row("");
    EXPECT_EQ(masked(), head + box + edge + "enter: create the session | esc: go back");

    screen_->Type("Fix the flaky test").Key("enter");
    EXPECT_EQ(masked(), described + "Create a new remote session based on the description and selected repo?\n> yes\n  no\n\n"
                                    "↑/↓: up/down | enter to select");
    http_->On("POST", "/tasks", 200, R"({"taskId":"t-42"})", false);
    // Has to be scripted before the key, although the commits are gathered only when the held work
    // is released.
    git_.CommitsAheadAndChanges();
    screen_->Hold("optionChosenMsg").Key("enter");
    EXPECT_EQ(masked(), described + "Creating the session  <spinner>");
    screen_->Release();
    EXPECT_EQ(masked(), described + "Session created: http://web/session/t-42\nPress any key to go back to the session table");
    // The second size starts over with a working directory that matches no repository, so that its
    // list stage is shown too.
    current_ = "unknown/unknown";
  }
}

}  // namespace
}  // namespace tolva::tui

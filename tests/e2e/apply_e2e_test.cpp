// Reviewing and applying a session's patch with care, against the local service and real git:
// the dry run, the three-way merge with its report, and undoing what was applied.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "e2e_fixture.h"
#include "fs/checkout_snapshot.h"

using namespace tolva::e2e;
using tolva::testing::ChangedPaths;
using tolva::testing::SnapshotCheckout;
namespace fs = std::filesystem;

namespace {

const char* kSpinnerTitle = "Add a spinner to the loading screen";  // adds a notes file, appends to README.md
const char* kVersion = "Print the version at start-up";         // edits src/main.c, renames, deletes, adds a binary
const char* kGreet = "Greet the user by name in hello.sh";     // made before hello-world's latest commit

// Each test runs on its own fixture object with its own home_, so Kept() starts out empty and
// counts just the applies that test has made.
class Apply : public E2E {
 protected:
  // The kept patches, undone ones too (not the files naming their checkouts).
  std::vector<fs::path> Kept() {
    std::vector<fs::path> out;
    // The directory may not exist before a first apply, and directory_iterator throws on a missing
    // path.
    if (fs::exists(home_ / ".tolva/applied")) {
      for (const auto& e : fs::directory_iterator(home_ / ".tolva/applied")) {
        // A record is a pair of files with the same stem, the patch and its .checkout file.
        // Skipping the second makes the size of the result one per kept apply.
        if (e.path().string().find(".checkout") == std::string::npos) out.push_back(e.path());
      }
    }
    // directory_iterator gives no fixed order, so the paths are sorted before a test indexes into
    // them.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Puts the flags after the session id and runs the command in cwd, which decides which checkout
  // is meant. Without flags such as --apply the command just prints the patch, and tests that need
  // that call Tolva() themselves.
  tolva::testing::ProcessResult Pull(const std::string& id, std::vector<std::string> flags, const fs::path& cwd) {
    std::vector<std::string> args{"remote", "pull", "--session", id};
    args.insert(args.end(), flags.begin(), flags.end());
    return Tolva(args, cwd.string());
  }
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a comparison
// with expected text fails instead of throwing.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(Apply, CleanCheckListsTheFilesAndTouchesNothing) {
  std::string id = TaskId(kSpinnerTitle);
  auto checkout = Clone("acme/widgets", "widgets");
  // Made before the snapshot, so the new directory cannot count as a change made by the dry run.
  fs::create_directories(checkout / "src/deep");
  auto before = SnapshotCheckout(checkout);
  // The total is the sum of the rows: 4 lines for README.md and 5 for the notes file give +9. The
  // minus is the typographic sign, not a hyphen, so a search for "-0" would not match.
  std::string report = "Patch applies cleanly to 'acme/widgets': 2 files changed, +9 −0\n  +4 −0  README.md\n"
                       "  +5 −0  tolva/session-" + id + ".md\n"
                       "Nothing was changed. Run the same command without --check to apply it.\n";
  // Both commands must print the same report from the top level and from a subdirectory. That
  // makes four dry runs before the snapshots are compared, so a run that did apply would also
  // spoil the reports after it.
  for (auto where : {checkout, checkout / "src/deep"}) {
    auto pulled = Pull(id, {"--apply", "--check"}, where);
    ASSERT_EQ(pulled.status, 0) << pulled.err;
    EXPECT_EQ(pulled.out, report);
    auto teleported = Tolva({"teleport", id, "--check"}, where.string());
    ASSERT_EQ(teleported.status, 0) << teleported.err;
    EXPECT_EQ(teleported.out, report);
  }
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(checkout)), std::vector<std::string>{});
  EXPECT_TRUE(Kept().empty()) << "a dry run keeps nothing for undo";
}

// The user edited the very line the patch changes: every way of applying stops before touching
// anything, and says which file and why.
TEST_F(Apply, FailingCheckAndRefusedAppliesLeaveTheCheckoutAsItWas) {
  std::string id = TaskId(kVersion);
  auto checkout = Clone("acme/widgets", "widgets");
  // The edit is left unstaged on purpose. It conflicts with the patch for the check and the plain
  // apply, and it makes the file differ from the index for the three-way attempt.
  tolva::testing::WriteFile(checkout / "src/main.c",
                            "#include <stdio.h>\n\nint main(void) {\n  printf(\"my widgets\\n\");\n  return 0;\n}\n");
  auto before = SnapshotCheckout(checkout);

  auto check = Pull(id, {"--apply", "--check"}, checkout);
  EXPECT_EQ(check.status, 1);
  // The whole refusal goes to standard error, so a script that captures the output gets nothing
  // that looks like a report.
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, "Error: Patch does not apply to 'acme/widgets':\n  src/main.c (hunk at line 1): patch does not apply\n"
                       "Nothing was changed. Commit or stash your own changes to these files and check again, or add "
                       "--3way to merge the patch into them.\n");
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(checkout)), std::vector<std::string>{});

  auto plain = Pull(id, {"--apply"}, checkout);  // git's apply is all or nothing
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "Error: Patch does not apply to 'acme/widgets':\n  src/main.c (hunk at line 1): patch does not apply\n"
                       "Nothing was changed. Try --3way to merge, or --check to see what fails.\n");
  // Compared after each attempt, not once at the end, so a failure shows which of the three ways
  // of applying touched the files.
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(checkout)), std::vector<std::string>{});

  auto merged = Pull(id, {"--apply", "--3way"}, checkout);  // a merge needs the edit in the index
  EXPECT_EQ(merged.status, 1);
  EXPECT_NE(merged.err.find("Error: Patch does not apply to 'acme/widgets', not even with a three-way merge:\n"),
            std::string::npos) << merged.err;
  EXPECT_NE(merged.err.find("  src/main.c: does not match index\n"), std::string::npos) << merged.err;
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(checkout), false), std::vector<std::string>{});
  // None of the three attempts applied anything, so no record may be left for a later --revert to
  // pick up.
  EXPECT_TRUE(Kept().empty());
}

// git surrounds the one reason with whitespace warnings and progress lines: the reason comes
// first, the warnings only as a count.
TEST_F(Apply, RefusedThreeWayShowsTheReasonAndCountsTheWarnings) {
  std::string id = TaskId(kSpinnerTitle);
  auto checkout = Clone("acme/widgets", "widgets");
  std::string readme = ReadText(checkout / "README.md");
  std::string padded;
  // Seven lines end in a space, but git apply by default lists five whitespace errors and sums up
  // the rest. That is why the message below counts 5 and not 7.
  for (int i = 0; i < 7; ++i) padded += "line " + std::to_string(i) + " \n";  // trailing spaces
  tolva::testing::WriteFile(checkout / "README.md", readme + padded);
  // Lets git write the README.md part of the patch from a real edit, so its context and blob ids
  // match the clone.
  std::string patch = Git({"diff"}, checkout.string());
  // Puts README.md back to its committed text. Otherwise the merge would be refused because that
  // file does not match the index, and the reason under test would not stand alone.
  Git({"checkout", "-q", "--", "README.md"}, checkout.string());
  // The clone has no lib/quic.h, so this second part cannot be applied or merged. It must stop the
  // README.md part too, although that one would fit.
  patch += "diff --git a/lib/quic.h b/lib/quic.h\nindex 1111111..2222222 100644\n--- a/lib/quic.h\n+++ b/lib/quic.h\n"
           "@@ -1 +1 @@\n-old\n+new\n";
  auto before = SnapshotCheckout(checkout);

  // Queued just before the pull, because the prepared answer goes to the next request for this
  // session's activities.
  ServePatch(id, patch);
  auto merged = Pull(id, {"--apply", "--3way"}, checkout);
  EXPECT_EQ(merged.status, 1);
  EXPECT_EQ(merged.out, "");
  EXPECT_EQ(merged.err, "Error: Patch does not apply to 'acme/widgets', not even with a three-way merge:\n"
                        "  lib/quic.h: does not exist in index\n"
                        "  and 5 whitespace warnings\n"
                        "Nothing was changed. Commit or stash your own changes to these files and try again.\n");
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(checkout), false), std::vector<std::string>{});
  EXPECT_TRUE(Kept().empty());
}

TEST_F(Apply, ThreeWayReportsConflictsAndWhatIsStaged) {
  std::string id = TaskId(kGreet);
  auto checkout = Clone("octo-org/hello-world", "hello-world");
  auto before = SnapshotCheckout(checkout);
  // Shows first that the patch does not apply as it is. Without that, the --3way run below would
  // take the plain path and not merge at all.
  auto check = Tolva({"teleport", id, "--check"}, checkout.string());
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("  hello.sh (hunk at line 1): patch does not apply\n"), std::string::npos) << check.err;
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(checkout)), std::vector<std::string>{});

  auto r = Pull(id, {"--apply", "--3way"}, checkout);
  // The merge did write files, yet it counts as a failure while conflicts remain. Standard output
  // tells what was merged and staged, and standard error what is left to do.
  EXPECT_EQ(r.status, 1);
  std::string notes = "tolva/session-" + id + ".md";
  EXPECT_EQ(r.out, "The patch did not apply as it is, so git merged it three-way into 'octo-org/hello-world'.\n"
                   "Merged cleanly: README.md, " + notes + "\nConflict markers: hello.sh\n"
                   "Staged: README.md, " + notes + "\n");
  EXPECT_EQ(r.err, "Error: The merge left conflict markers in 1 file: hello.sh. Edit them to keep the lines you want, "
                   "then stage them with git add. A merge with conflicts is not kept for undo.\n");
  // The "ours" side holds the line from the repository's latest commit and the "theirs" side the
  // session's line, so neither version is lost.
  EXPECT_EQ(ReadText(checkout / "hello.sh"), "#!/bin/sh\n<<<<<<< ours\necho \"Hello, world, and welcome\"\n=======\n"
                                            "echo \"Hello, ${1:-world}\"\n>>>>>>> theirs\n");
  // Git's own view must agree with the report: M and A in the first column are staged changes, and
  // UU is a file both sides changed that is still unmerged.
  EXPECT_EQ(Git({"status", "--porcelain"}, checkout.string()), "M  README.md\nUU hello.sh\nA  " + notes + "\n");
  EXPECT_TRUE(Kept().empty());
}

TEST_F(Apply, ThreeWayOfAPatchThatAppliesStagesNothing) {
  std::string id = TaskId(kSpinnerTitle);
  auto checkout = Clone("acme/widgets", "widgets");
  auto r = Tolva({"teleport", id, "--3way"}, checkout.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Applying patch to repository 'acme/widgets'...\n✓ Patch applied successfully to repository "
                   "'acme/widgets'\nNothing staged: the patch applied as it is, without a merge.\n"
                   "Undo with: tolva remote pull --session " + id + " --revert\n");
  // git apply --3way normally updates the index as well. An empty cached diff shows that the patch
  // went to the working tree alone, as the message says.
  EXPECT_EQ(Git({"diff", "--cached", "--name-only"}, checkout.string()), "");
}

// Every apply keeps its patch; the undo takes the latest one back after checking, from a
// subdirectory too, and leaves the checkout byte for byte as it was before the apply. Binary
// files, renames and deletions come back as well.
TEST_F(Apply, UndoAfterPullAndAfterTeleport) {
  std::string id = TaskId(kVersion);
  // Two clones of one repository, so that two applies of the same session have different checkouts
  // and the undo has to tell them apart.
  auto pulled = Clone("acme/widgets", "pulled");
  auto teleported = Clone("acme/widgets", "teleported");
  fs::create_directories(pulled / "src/deep");
  auto pulled_before = SnapshotCheckout(pulled);
  auto teleported_before = SnapshotCheckout(teleported);

  auto check = Pull(id, {"--apply", "--check"}, pulled);
  ASSERT_EQ(check.status, 0) << check.err;
  // These three rows cover the entries without ordinary added lines: a binary file has no counts,
  // a pure rename shows +0 −0, and a deleted two-line file shows +0 −2.
  EXPECT_NE(check.out.find("  binary  assets/icon.png\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("  +0 −0  GNUmakefile\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("  +0 −2  .gitignore\n"), std::string::npos) << check.out;

  // Run from a subdirectory, where a bare git apply skips paths outside it. GNUmakefile and
  // .gitignore lie at the top level, so the checks below show that the whole patch landed.
  auto apply = Pull(id, {"--apply"}, pulled / "src/deep");
  ASSERT_EQ(apply.status, 0) << apply.err;
  EXPECT_EQ(apply.out, "✓ Patch applied successfully to repository 'acme/widgets'\n"
                       "Undo with: tolva remote pull --session " + id + " --revert\n");
  EXPECT_TRUE(fs::exists(pulled / "GNUmakefile"));
  EXPECT_FALSE(fs::exists(pulled / ".gitignore"));
  auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  // rfind with position 0 can match at the start alone, so this tests that the name begins with
  // the session id and a dash.
  EXPECT_EQ(kept[0].filename().string().rfind(id + "-", 0), 0u);
  // Read and write for the owner and nothing for others, which is mode 0600: a patch can hold
  // private source code.
  EXPECT_EQ(fs::status(kept[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadText(kept[0]), Tolva({"remote", "pull", "--session", id}).out) << "the exact patch applied";
  std::string record = kept[0].string();
  // Cuts the six characters of ".patch" and adds the other ending, so "ID-x.patch" leads to
  // "ID-x.checkout".
  fs::path checkout_file = record.substr(0, record.size() - std::string(".patch").size()) + ".checkout";
  // The record holds the path with symbolic links resolved, so the expected path goes through
  // canonical() too. A temporary directory reached through a link would otherwise differ.
  EXPECT_EQ(ReadText(checkout_file), fs::canonical(pulled).string()) << "the top level, not the subdirectory";

  auto tele = Tolva({"teleport", id}, teleported.string());
  ASSERT_EQ(tele.status, 0) << tele.err;
  EXPECT_EQ(tele.out, "Applying patch to repository 'acme/widgets'...\n✓ Patch applied successfully to repository "
                      "'acme/widgets'\nUndo with: tolva remote pull --session " + id + " --revert\n");
  // The second apply adds a record and does not replace the first, although the session is the
  // same.
  ASSERT_EQ(Kept().size(), 2u);

  // The latest apply is the teleport's: its undo runs in that checkout.
  auto undo_check = Pull(id, {"--revert", "--check"}, teleported);
  ASSERT_EQ(undo_check.status, 0) << undo_check.err;
  EXPECT_NE(undo_check.out.find("can be undone cleanly in 'acme/widgets'"), std::string::npos) << undo_check.out;
  // Works after the check above, so a checked undo leaves the record in place for the real one.
  auto undo = Pull(id, {"--revert"}, teleported);
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out.rfind("✓ Undid the patch of session " + id + " applied at ", 0), 0u) << undo.out;
  EXPECT_EQ(ChangedPaths(teleported_before, SnapshotCheckout(teleported)), std::vector<std::string>{});

  // With the teleport's apply undone, the earlier one becomes the latest that can be undone, so
  // the order of these two reverts matters.
  auto undo_pull = Pull(id, {"--revert"}, pulled / "src/deep");
  ASSERT_EQ(undo_pull.status, 0) << undo_pull.err;
  EXPECT_EQ(ChangedPaths(pulled_before, SnapshotCheckout(pulled)), std::vector<std::string>{});

  // Both applies are undone by now, so a third revert must report that nothing is left instead of
  // reversing a patch twice.
  auto nothing = Pull(id, {"--revert"}, pulled);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "Error: No applied patch of session " + id + " is kept, so there is nothing to undo. Only "
                         "patches applied by tolva on this machine are kept.\n");
}

// Another checkout of the same repository that holds the same change: the undo there would
// reverse it cleanly, yet the patch was applied elsewhere.
TEST_F(Apply, UndoInAnotherCheckoutSaysWhereAndChangesNothing) {
  std::string id = TaskId(kSpinnerTitle);
  auto applied = Clone("acme/widgets", "applied");
  auto other = Clone("acme/widgets", "other");
  ASSERT_EQ(Pull(id, {"--apply"}, applied).status, 0);
  std::string patch = Tolva({"remote", "pull", "--session", id}).out;
  tolva::testing::WriteFile(home_ / "same.patch", patch);
  // Applied by git itself, so this checkout has the same content but no record of its own. The one
  // record still names the other clone.
  Git({"apply", (home_ / "same.patch").string()}, other.string());
  auto before = SnapshotCheckout(other);

  // The check must refuse just as the real undo does. If it passed here, it would promise an undo
  // that is then denied.
  for (std::vector<std::string> flags : {std::vector<std::string>{"--revert"}, {"--revert", "--check"}}) {
    auto undo = Pull(id, flags, other);
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.out, "");
    EXPECT_NE(undo.err.find("Error: The patch of session " + id + " was applied at "), std::string::npos) << undo.err;
    EXPECT_NE(undo.err.find(" to the checkout at '" + fs::canonical(applied).string() + "', not to this one ('" +
                            fs::canonical(other).string() + "'). Nothing was changed. Change to that checkout and try again.\n"),
              std::string::npos)
        << undo.err;
  }
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(other)), std::vector<std::string>{});
  // The refused undos must not use up the record, since the user is told to change to the other
  // checkout and try again there.
  ASSERT_EQ(Kept().size(), 1u);

  // The checkout moved away: the undo says so and how to undo by hand.
  fs::rename(applied, home_ / "moved");
  // Still refused, because a missing directory does not make this checkout the right one. The
  // message gives a command for those who want the undo here regardless.
  auto gone = Pull(id, {"--revert"}, other);
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("That checkout is no longer there; to undo the patch here anyway, run: tolva remote pull "
                          "--session " + id + " | git apply -R\n"),
            std::string::npos)
      << gone.err;
  EXPECT_EQ(ChangedPaths(before, SnapshotCheckout(other)), std::vector<std::string>{});

  // A record kept before records named their checkout is undone wherever it applies.
  for (const auto& e : fs::directory_iterator(home_ / ".tolva/applied")) {
    if (e.path().extension() == ".checkout") fs::remove(e.path());
  }
  // With no .checkout file there is no path to compare, so the undo goes ahead in the current
  // checkout. The notes file that git apply created there must be gone.
  auto old_record = Pull(id, {"--revert"}, other);
  ASSERT_EQ(old_record.status, 0) << old_record.err;
  EXPECT_FALSE(fs::exists(other / ("tolva/session-" + id + ".md")));
}

TEST_F(Apply, UndoIsRefusedAfterTheUserEditedATouchedFile) {
  std::string id = TaskId(kSpinnerTitle);
  auto checkout = Clone("acme/widgets", "widgets");
  ASSERT_EQ(Pull(id, {"--apply"}, checkout).status, 0);
  // Saved so that the user's edit can be taken out again below, byte for byte.
  std::string applied_readme = ReadText(checkout / "README.md");
  // The added line follows the text the patch appended, so README.md no longer matches what the
  // apply left behind.
  tolva::testing::WriteFile(checkout / "README.md", applied_readme + "my own line\n");
  auto edited = SnapshotCheckout(checkout);

  auto undo = Pull(id, {"--revert"}, checkout);
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.err.find("cannot be undone in 'acme/widgets': these files changed since it was applied:\n  README.md"),
            std::string::npos) << undo.err;
  EXPECT_EQ(ChangedPaths(edited, SnapshotCheckout(checkout)), std::vector<std::string>{});
  ASSERT_EQ(Kept().size(), 1u) << "the kept patch survives a refused undo";

  // Rewriting the file gives it a new modification time but the old content, so the retry shows
  // that content decides whether a file counts as changed.
  tolva::testing::WriteFile(checkout / "README.md", applied_readme);
  auto retry = Pull(id, {"--revert"}, checkout);
  ASSERT_EQ(retry.status, 0) << retry.err;
  EXPECT_FALSE(fs::exists(checkout / ("tolva/session-" + id + ".md")));
}

TEST_F(Apply, FlagsThatDoNotGoTogether) {
  std::string id = TaskId(kSpinnerTitle);
  // One command line and the full standard error expected for it, so extra output fails the case
  // as well.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"remote", "pull", "--session", id, "--check"},
       "Error: --check needs --apply or --revert: add --apply to check the patch, or --revert to check the undo.\n"},
      {{"remote", "pull", "--session", id, "--3way"},
       "Error: --3way needs --apply: add --apply to apply the patch with a merge.\n"},
      {{"remote", "pull", "--session", id, "--apply", "--revert"}, "Error: Use either --apply or --revert, not both.\n"},
      {{"remote", "pull", "--session", id, "--apply", "--check", "--3way"},
       "Error: Use either --check or --3way: a check shows whether the patch applies as it is; drop --check to merge "
       "it.\n"},
      {{"teleport", id, "--check"},
       "Error: --check and --3way work inside a checkout of the session's repository, and this directory is not one. "
       "Change to your checkout and run the command again, or leave the flag out to clone a fresh copy.\n"},
  };
  for (const auto& c : cases) {
    // Runs in the home directory, which is not a checkout. The teleport case depends on that.
    auto r = Tolva(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  // Without a checkout, teleport clones into a directory of this name. Its absence shows that the
  // flag was refused before any cloning began.
  EXPECT_FALSE(fs::exists(home_ / ("tolva-widgets-" + id)));

  auto help = Tolva({"remote", "pull", "--help"});
  for (const char* flag : {"--check", "--3way", "--revert"}) EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  auto teleport_help = Tolva({"teleport", "--help"});
  for (const char* flag : {"--check", "--3way"}) EXPECT_NE(teleport_help.out.find(flag), std::string::npos) << flag;
}

// Dry runs, three-way merges and reverse applies of patches, with real git in temporary
// repositories; the patches carry binary parts, renames, deletions and mode changes.
#include "fs/git_patch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fs/checkout_snapshot.h"
#include "fs/git_util.h"
#include "fs/git_testing.h"
#include "testing/fake_runner.h"

namespace stdfs = std::filesystem;
using tolva::base::Context;
using tolva::testing::Git;
using tolva::testing::GitSandbox;
using tolva::testing::ReadAll;
using tolva::testing::SnapshotCheckout;
using tolva::testing::WriteAll;
namespace fs = tolva::fs;

namespace {

// A repository whose patch edits a text file, deletes one, renames one, makes one executable
// and adds a binary file; the repository is back at its first state afterwards.
struct MixedPatch {
  std::string repo;
  std::string patch;

  // Builds the patch from staged changes and then resets. The original blobs stay in the
  // repository's history, which is what a later three-way merge needs as its base.
  explicit MixedPatch(GitSandbox& box) : repo(box.NewRepo("mixed")) {
    WriteAll(repo + "/f.txt", "a\nb\nc\n");
    WriteAll(repo + "/gone.txt", "bye\n");
    WriteAll(repo + "/old name.txt", "kept\nas\nit is\n");
    WriteAll(repo + "/run.sh", "echo hi\n");
    Git(repo, {"add", "-A"});
    Git(repo, {"commit", "-q", "-m", "files"});
    WriteAll(repo + "/f.txt", "a\nB\nc\n");
    Git(repo, {"rm", "-q", "gone.txt"});
    Git(repo, {"mv", "old name.txt", "new name.txt"});
    stdfs::permissions(repo + "/run.sh", stdfs::perms::owner_exec, stdfs::perm_options::add);
    // The explicit length of 8 is needed because the bytes include NULs, at which a plain C string
    // would end.
    WriteAll(repo + "/logo.bin", std::string("\x89PNG\0\0\x01\x02", 8));
    Git(repo, {"add", "-A"});
    // The diff compares the index with HEAD, so the new file appears only because it was staged
    // first. Without --binary the patch would say that logo.bin differs but not carry its content.
    patch = fs::Run(Context(), {"git", "diff", "--cached", "--binary"}, {.dir = repo}).Stdout;
    Git(repo, {"reset", "-q", "--hard"});
    // Removing a file that is already gone is not an error, so this holds whether or not the reset
    // took it away.
    stdfs::remove(repo + "/logo.bin");
  }
};

// Turns counts into strings such as "f.txt +1 -1", or "logo.bin binary" where there are no line
// counts.
std::vector<std::string> Names(const std::vector<fs::PatchFileCount>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path + (f.binary ? " binary" : fmt::format(" +{} -{}", f.added, f.deleted)));
  return out;
}

TEST(GitPatch, ParsesGitsRejections) {
  struct Case {
    std::string stderr_text;
    std::vector<fs::PatchRejection> want;
  } cases[] = {
      {"error: patch failed: src/main.c:3\nerror: src/main.c: patch does not apply\n",
       {{"src/main.c", 3, "patch does not apply"}}},
      {"error: new.txt: already exists in working directory\nerror: d.txt: No such file or directory\n",
       {{"new.txt", 0, "already exists in working directory"}, {"d.txt", 0, "No such file or directory"}}},
      // A path with ": " in it keeps its hunk when git named the hunk first.
      {"error: patch failed: a: b.txt:7\nerror: a: b.txt: patch does not apply\n", {{"a: b.txt", 7, "patch does not apply"}}},
      // Why the merge could not be tried is followed by the plain apply's reason, which counts.
      {"warning: 1 line adds whitespace errors.\nerror: repository lacks the necessary blob to perform 3-way merge.\n"
       "Falling back to direct application...\nerror: f.txt: does not match index\n",
       {{"f.txt", 0, "does not match index"}}},
      {"error: repository lacks the necessary blob to perform 3-way merge.\n", {{"", 0, "repository lacks the necessary blob to perform 3-way merge."}}},
      // A file's reason stays when git goes on to the next file.
      {"Falling back to direct application...\nerror: src/main.c: does not match index\nFalling back to direct application...\n",
       {{"src/main.c", 0, "does not match index"}}},
      // Progress lines name no reason; a file git names twice gets its first reason.
      {"Performing three-way merge...\nApplied patch to 'a.c' with conflicts.\nPerforming three-way merge...\n"
       "Failed to perform three-way merge...\nFalling back to direct application...\n"
       "error: patch failed: b.c:4\nerror: b.c: patch does not apply\nerror: b.c: does not match index\n",
       {{"b.c", 4, "patch does not apply"}}},
      {"error: cannot apply binary patch to 'x.bin' without full index line\n",
       {{"", 0, "cannot apply binary patch to 'x.bin' without full index line"}}},
      {"Fehler: Patch fehlgeschlagen: f.txt:1\n", {{"", 0, "Fehler: Patch fehlgeschlagen: f.txt:1"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::ParsePatchRejections(c.stderr_text), c.want) << c.stderr_text;

  // A whitespace warning quotes the patch's line on the next line, whatever it holds.
  struct Counted {
    std::string stderr_text;
    int warnings;
  } counted[] = {
      {"<stdin>:9: trailing whitespace.\nerror: not a reason \n<stdin>:12: space before tab in indent.\n\t \tx\n"
       "<stdin>:20: new blank line at EOF.\n\nerror: lib/quic.h: does not exist in index\n",
       3},
      {"<stdin>:1: trailing whitespace.\na \nwarning: squelched 4 whitespace errors\nerror: lib/quic.h: does not exist in index\n", 5},
      {"warning: 8 lines add whitespace errors.\nerror: lib/quic.h: does not exist in index\n", 8},
      {"error: lib/quic.h: does not exist in index\n", 0},
  };
  for (const auto& c : counted) {
    auto said = fs::ParseApplyMessages(c.stderr_text);
    EXPECT_EQ(said.rejections, (std::vector<fs::PatchRejection>{{"lib/quic.h", 0, "does not exist in index"}})) << c.stderr_text;
    EXPECT_EQ(said.whitespaceWarnings, c.warnings) << c.stderr_text;
  }

  EXPECT_EQ((fs::PatchRejection{"f.txt", 2, "patch does not apply"}).describe(), "f.txt (hunk at line 2): patch does not apply");
  EXPECT_EQ((fs::PatchRejection{"f.txt", 0, "does not match index"}).describe(), "f.txt: does not match index");
  EXPECT_EQ((fs::PatchRejection{"", 0, "no valid patches"}).describe(), "no valid patches");
}

TEST(GitPatch, ParsesNumstat) {
  // Records end in NUL, and a tab inside a path is part of the path. A rename has an empty path
  // field followed by the old and the new name. The literal is split after each NUL because "\0"
  // directly followed by digits, as in "\012", would be read as one octal escape.
  const char raw[] = "-\t-\tlogo.bin\0" "0\t1\tgone.txt\0" "12\t3\tdir/with\ttab\0" "0\t0\t\0old\0new\0";
  // Drops the terminator the compiler adds but keeps the embedded NULs, including the one that
  // closes the last record.
  std::string z(raw, sizeof raw - 1);
  auto files = fs::ParseNumstat(z);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"logo.bin binary", "gone.txt +0 -1", "dir/with\ttab +12 -3",
                                                    "new +0 -0"}));
}

TEST(GitPatch, CleanCheckCountsEveryKindOfChangeAndTouchesNothing) {
  GitSandbox box;
  MixedPatch mixed(box);
  auto before = SnapshotCheckout(mixed.repo);
  stdfs::create_directories(mixed.repo + "/sub/dir");
  before = SnapshotCheckout(mixed.repo);

  // Starts in a subdirectory although the patch's paths are relative to the top level; the check
  // has to find that level itself.
  auto check = fs::CheckPatchAtTopLevel(Context(), mixed.repo + "/sub/dir", mixed.patch);
  ASSERT_TRUE(check.clean()) << check.Err->message();
  EXPECT_EQ(check.topLevel, mixed.repo);
  // The rename is listed once, under its new name and without line counts, and the mode change
  // likewise counts no lines.
  EXPECT_EQ(Names(check.files), (std::vector<std::string>{"f.txt +1 -1", "gone.txt +0 -1", "logo.bin binary",
                                                          "new name.txt +0 -0", "run.sh +0 -0"}));
  // The one added line is the B in f.txt; the two deleted ones are its b and the single line of
  // gone.txt.
  EXPECT_EQ(check.added(), 1);
  EXPECT_EQ(check.deleted(), 2);
  // The snapshot includes .git/index, so even a mere refresh of the index by git would fail this
  // comparison.
  EXPECT_EQ(SnapshotCheckout(mixed.repo), before);

  // The reverse does not apply to a tree the patch was never applied to.
  auto reverse = fs::CheckPatchAtTopLevel(Context(), mixed.repo, mixed.patch, fs::PatchDirection::Reverse);
  // For example, logo.bin, which the reverse would delete, is not there.
  EXPECT_FALSE(reverse.clean());
  EXPECT_EQ(SnapshotCheckout(mixed.repo), before);
}

TEST(GitPatch, FailingCheckNamesEachFileAndTouchesNothing) {
  GitSandbox box;
  MixedPatch mixed(box);
  WriteAll(mixed.repo + "/f.txt", "a\nmine\nc\n");    // the user's edit where the patch changes a line
  WriteAll(mixed.repo + "/logo.bin", "already here");  // an untracked file where the patch adds one
  Git(mixed.repo, {"add", "f.txt"});                 // staged, so the index differs from HEAD too
  auto before = SnapshotCheckout(mixed.repo);

  auto check = fs::CheckPatchAtTopLevel(Context(), mixed.repo, mixed.patch);
  ASSERT_FALSE(check.clean());
  EXPECT_EQ(check.rejections, (std::vector<fs::PatchRejection>{{"f.txt", 1, "patch does not apply"},
                                                               {"logo.bin", 0, "already exists in working directory"}}));
  EXPECT_EQ(check.files.size(), 5u) << "the counts come from the patch alone";
  EXPECT_EQ(SnapshotCheckout(mixed.repo), before);

  // A plain apply is all or nothing: the files that would apply are not touched either.
  auto applied = fs::ApplyPatchAtTopLevel(Context(), mixed.repo, mixed.patch);
  EXPECT_FALSE(applied.ok());
  // Here gone.txt, run.sh and the rename would have applied on their own.
  EXPECT_EQ(SnapshotCheckout(mixed.repo), before);

  std::string outside = box.path("plain folder");
  stdfs::create_directories(outside);
  // Outside a repository no top level can be found, so it stays empty and the error says why.
  auto nowhere = fs::CheckPatchAtTopLevel(Context(), outside, mixed.patch);
  ASSERT_FALSE(nowhere.clean());
  EXPECT_EQ(nowhere.topLevel, "");
  EXPECT_NE(nowhere.Err->message().find("is not in a git repository"), std::string::npos);
}

TEST(GitPatch, ReverseUndoesEveryKindOfChangeOrNothing) {
  GitSandbox box;
  MixedPatch mixed(box);
  // Taken before the patch is applied, as the state the undo must restore at the end of the test.
  auto pristine = SnapshotCheckout(mixed.repo);
  ASSERT_TRUE(fs::ApplyPatchAtTopLevel(Context(), mixed.repo, mixed.patch).ok());
  EXPECT_EQ(ReadAll(mixed.repo + "/logo.bin"), std::string("\x89PNG\0\0\x01\x02", 8));
  EXPECT_TRUE(stdfs::exists(mixed.repo + "/new name.txt"));
  EXPECT_FALSE(stdfs::exists(mixed.repo + "/gone.txt"));

  auto undo_check = fs::CheckPatchAtTopLevel(Context(), mixed.repo, mixed.patch, fs::PatchDirection::Reverse);
  ASSERT_TRUE(undo_check.clean()) << undo_check.Err->message();
  // In reverse, b and the line of gone.txt come back, which makes two added, and B goes, which
  // makes one deleted.
  EXPECT_EQ(undo_check.added(), 2) << "the reverse counts the other way round";
  EXPECT_EQ(undo_check.deleted(), 1);

  // An edit to a file the patch touched stops the undo before it changes anything.
  WriteAll(mixed.repo + "/f.txt", "a\nB edited\nc\n");
  // Taken after the edit, so the comparison below shows that the refused undo kept the user's text
  // as well as the other patched files.
  auto edited = SnapshotCheckout(mixed.repo);
  auto refused_check = fs::CheckPatchAtTopLevel(Context(), mixed.repo, mixed.patch, fs::PatchDirection::Reverse);
  ASSERT_FALSE(refused_check.clean());
  EXPECT_EQ(refused_check.rejections, (std::vector<fs::PatchRejection>{{"f.txt", 1, "patch does not apply"}}));
  EXPECT_FALSE(fs::ReversePatchAtTopLevel(Context(), mixed.repo, mixed.patch).ok());
  EXPECT_EQ(SnapshotCheckout(mixed.repo), edited);

  // Restores exactly the text the patch had produced, so the reverse hunk matches again.
  WriteAll(mixed.repo + "/f.txt", "a\nB\nc\n");
  // The trailing slash checks that the directory need not be spelled like git's own top level.
  auto undone = fs::ReversePatchAtTopLevel(Context(), mixed.repo + "/", mixed.patch);
  ASSERT_TRUE(undone.ok()) << undone.Stderr;
  // Equality covers modes and the index too: run.sh has lost its execute bit again, and applying
  // and undoing left nothing staged.
  EXPECT_EQ(SnapshotCheckout(mixed.repo), pristine);
}

TEST(GitPatch, ThreeWayReportsConflictsAndWhatItStaged) {
  GitSandbox box;
  MixedPatch mixed(box);
  // Both sides now change the same line, b to "later" here and b to B in the patch, which makes a
  // true conflict and not just shifted context.
  GitSandbox::Commit(mixed.repo, "f.txt", "a\nlater\nc\n");  // history moved on under the patch
  WriteAll(mixed.repo + "/unrelated.txt", "the user's own\n");
  Git(mixed.repo, {"add", "unrelated.txt"});  // staged before: not the merge's doing

  auto check = fs::CheckPatchAtTopLevel(Context(), mixed.repo, mixed.patch);
  ASSERT_FALSE(check.clean());
  // The merge takes the failed check's result in place of a directory.
  auto merged = fs::ApplyPatchThreeWay(Context(), check, mixed.patch);
  // Git exits with an error when it leaves conflicts, so a failed command does not mean that
  // nothing was applied. The two results have to be read separately.
  EXPECT_TRUE(merged.applied());
  EXPECT_FALSE(merged.output.ok());
  EXPECT_EQ(merged.conflicted, (std::vector<std::string>{"f.txt"}));
  // The merged list names files as the patch leaves them, so the rename appears under its new
  // name. The staged list also has old name.txt, because its removal is a change in the index of
  // its own. The conflicted f.txt is in neither, and unrelated.txt, staged earlier, must not be
  // credited to the merge.
  EXPECT_EQ(merged.merged, (std::vector<std::string>{"gone.txt", "logo.bin", "new name.txt", "run.sh"}));
  EXPECT_EQ(merged.staged,
            (std::vector<std::string>{"gone.txt", "logo.bin", "new name.txt", "old name.txt", "run.sh"}));
  std::string f = ReadAll(mixed.repo + "/f.txt");
  EXPECT_NE(f.find("<<<<<<< ours\nlater\n=======\nB\n>>>>>>> theirs\n"), std::string::npos) << f;
  // Git keeps several stages of a conflicted path in the index, and this listing is empty once the
  // path is resolved.
  EXPECT_EQ(Git(mixed.repo, {"ls-files", "--unmerged", "--", "f.txt"}).empty(), false);
}

TEST(GitPatch, ThreeWayThatGitRefusesChangesNothing) {
  GitSandbox box;
  MixedPatch mixed(box);
  GitSandbox::Commit(mixed.repo, "f.txt", "a\nlater\nc\n");
  // The conflict in f.txt alone would have been written out with markers; it is this unstaged edit
  // that makes git refuse the whole patch.
  WriteAll(mixed.repo + "/run.sh", "echo edited by the user\n");  // not in the index: --3way needs it there
  auto before = SnapshotCheckout(mixed.repo);
  auto check = fs::CheckPatchAtTopLevel(Context(), mixed.repo, mixed.patch);
  auto merged = fs::ApplyPatchThreeWay(Context(), check, mixed.patch);
  // In contrast to the conflict case, the failure here comes before any file is changed, so there
  // are no conflicts or staged paths to report.
  EXPECT_FALSE(merged.applied());
  EXPECT_TRUE(merged.conflicted.empty());
  EXPECT_TRUE(merged.staged.empty());
  // Searches the list instead of comparing it whole, so further rejections from git do not matter
  // here.
  EXPECT_NE(std::find(merged.rejections.begin(), merged.rejections.end(),
                      fs::PatchRejection{"run.sh", 0, "does not match index"}),
            merged.rejections.end())
      << merged.output.Stderr;
  EXPECT_EQ(SnapshotCheckout(mixed.repo), before);
}

// A real refusal: git warns about every line with trailing white space and says it merged the
// files it could, and one file the index lacks refuses the whole patch.
TEST(GitPatch, RefusedThreeWayGivesTheReasonAndCountsTheWarnings) {
  GitSandbox box;
  std::string repo = box.NewRepo("repo");
  for (const char* name : {"a.txt", "b.txt"}) WriteAll(repo + "/" + name, "one\ntwo\n");
  Git(repo, {"add", "-A"});
  Git(repo, {"commit", "-q", "-m", "files"});
  for (const char* name : {"a.txt", "b.txt"}) WriteAll(repo + "/" + name, "one \ntwo \nthree \n");
  std::string patch = fs::Run(Context(), {"git", "diff"}, {.dir = repo}).Stdout;
  patch += "diff --git a/lib/quic.h b/lib/quic.h\nindex 1111111..2222222 100644\n--- a/lib/quic.h\n+++ b/lib/quic.h\n"
           "@@ -1 +1 @@\n-old\n+new\n";
  Git(repo, {"reset", "-q", "--hard"});
  GitSandbox::Commit(repo, "a.txt", "ONE\ntwo\n");  // so that a.txt needs the merge

  auto check = fs::CheckPatchAtTopLevel(Context(), repo, patch);
  ASSERT_FALSE(check.clean());
  auto merged = fs::ApplyPatchThreeWay(Context(), check, patch);
  EXPECT_FALSE(merged.applied());
  EXPECT_EQ(merged.rejections, (std::vector<fs::PatchRejection>{{"lib/quic.h", 0, "does not exist in index"}}))
      << merged.output.Stderr;
  EXPECT_EQ(merged.whitespaceWarnings, 5) << merged.output.Stderr;  // git lists five, and stops
  EXPECT_EQ(Git(repo, {"status", "--porcelain"}), "");
}

TEST(GitPatch, RunsThroughTheGivenRunnerAtTheTopLevel) {
  tolva::testing::FakeRunner runner;
  // The option --no-optional-locks keeps git from taking locks for side work such as refreshing
  // the index, in line with a check that must leave the repository as it was. The newline after
  // the path must be stripped before it is used as a directory.
  runner.On({"git", "--no-optional-locks", "rev-parse", "--show-toplevel"}, tolva::testing::FakeRunner::Ok("/work/repo\n"));
  // Reverse has to reach the counting as well as the check, hence -R in both. The length of 6
  // keeps the closing NUL in the canned output.
  runner.On({"git", "--no-optional-locks", "apply", "--numstat", "-z", "-R"},
            tolva::testing::FakeRunner::Ok(std::string("1\t0\tx\0", 6)));
  runner.On({"git", "--no-optional-locks", "apply", "--check", "-R"}, tolva::testing::FakeRunner::Ok());
  auto check = fs::CheckPatchAtTopLevel(Context(), "/work/repo/src", "patch text", fs::PatchDirection::Reverse, &runner);
  EXPECT_TRUE(check.clean());
  auto calls = runner.Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The first command runs where the caller is, since the top level is not known yet; the final
  // check runs at the level git reported.
  EXPECT_EQ(calls[0].dir, "/work/repo/src");
  EXPECT_EQ(calls[2].dir, "/work/repo");
  // The patch travels on standard input, so it needs no temporary file and no place among the
  // arguments.
  EXPECT_EQ(calls[2].stdinData, "patch text");
}

}  // namespace

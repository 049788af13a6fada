/*
 * Exercises the edit action against real files in temporary directories, together with the
 * previews, diff rendering and log records that go with an edit. Most execution tests go through
 * Modify, which builds an action from a path and a list of old/new blocks, runs it and returns the
 * message, while the test then reads the file back. Previews are compared with strings built from
 * the same theme renderers the action is expected to use, so wording and layout are checked but
 * not the styling itself. Some checks depend on whether the tests run as root, because root
 * bypasses ordinary permission bits.
 */
#include "flow/actions/modify_file.h"

#include <gtest/gtest.h>

#include "styling/ansi.h"
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fs/fs_testing.h"
#include "theme/render.h"

namespace flow = tolva::flow;
namespace actions = tolva::flow::actions;
namespace theme = tolva::theme;
using namespace tolva::testing;
using namespace std::chrono_literals;

namespace {

const theme::Theme& Theme() { return theme::DarkTheme(); }

// Runs one edit and returns its message. The writer is read once, with no polling, so the edit has
// to be complete by the time Execute returns. Both result getters must agree with the writer, and
// every caller checks that too.
std::string Modify(const std::string& path, std::vector<flow::DiffBlock> blocks) {
  actions::ModifyFileAction action(flow::ModifyFileAction{path, std::move(blocks)});
  auto writer = action.Execute(tolva::base::Context(), 60s);
  auto st = writer->Read();
  EXPECT_TRUE(st.Done);
  EXPECT_EQ(action.GetExecutionResult(), st.Output);
  EXPECT_EQ(action.GetExecutionResultForModel(), st.Output);
  return st.Output;
}

// The quoted argument must already be in escaped form, quotes included. The closing newline lets
// another error paragraph or the final status line follow directly.
std::string NotFound(const std::string& path, const std::string& quoted) {
  return "Error: the following code block couldn't be found in " + path + "\n" + quoted + "\n";
}

}  // namespace

// Blocks apply in turn to the running text: alpha becomes beta, and the second block then finds
// beta and makes it gamma. Searching resumes after inserted text, so "ab ab" with ab -> abab gives
// "abab abab" and does not loop. The status depends on how many blocks matched: all gives
// "updated", some "partially", none "failed"; an empty list counts as updated.
TEST(ModifyFileAction, BlockRulesTable) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<flow::DiffBlock> blocks;
    std::string after;
    std::string result_tail;  // after the error paragraphs, with P for the path
    // Old texts of the blocks that did not match, in block order, spelled as the message shows
    // them: a tab appears as \t, a newline as \n, and quotes and backslashes are escaped.
    std::vector<std::string> missing_quoted;
  } cases[] = {
      {"every occurrence", "x = 1\nx = 1\nx = 1\n", {{"x = 1", "x = 2"}}, "x = 2\nx = 2\nx = 2\n", "P has been updated.", {}},
      {"blocks in order", "alpha\n", {{"alpha", "beta"}, {"beta", "gamma"}}, "gamma\n", "P has been updated.", {}},
      {"non-overlapping, left to right", "aaaa", {{"aa", "b"}}, "bb", "P has been updated.", {}},
      {"new text holding the old grows once", "ab ab", {{"ab", "abab"}}, "abab abab", "P has been updated.", {}},
      {"deleting", "keep\ndrop\nkeep\n", {{"drop\n", ""}}, "keep\nkeep\n", "P has been updated.", {}},
      {"found then missing", "one two", {{"one", "1"}, {"three", "3"}}, "1 two",
       "P has been updated partially with a few errors.", {"\"three\""}},
      {"two missing", "one two", {{"a\tb\nc", "x"}, {"say \"hi\"\\", "y"}}, "one two", "failed to update P.",
       {"\"a\\tb\\nc\"", "\"say \\\"hi\\\"\\\\\""}},
      {"empty old text is not found", "abc", {{"", "X"}}, "abc", "failed to update P.", {"\"\""}},
      {"no blocks rewrites unchanged", "same\n", {}, "same\n", "P has been updated.", {}},
      {"case-sensitive", "Hello", {{"hello", "bye"}}, "Hello", "failed to update P.", {"\"hello\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string path = tmp / "file.txt";
    WriteAll(path, c.before);
    ::chmod(path.c_str(), 0640);
    std::string expected;
    // With two missing blocks the message is two paragraphs followed by the status line, so the
    // order here must match the block order.
    for (const auto& q : c.missing_quoted) expected += NotFound(path, q);
    std::string tail = c.result_tail;
    // Only the first capital P is replaced. A tail without one would make replace throw
    // std::out_of_range, so each new case needs the placeholder.
    tail.replace(tail.find('P'), 1, path);
    EXPECT_EQ(Modify(path, c.blocks), expected + tail);
    EXPECT_EQ(ReadAll(path), c.after);
    EXPECT_EQ(ModeOf(path), 0640u);
  }
}

TEST(ModifyFileAction, MissingFileIsReportedAndNotCreated) {
  TempDir tmp;
  std::string path = tmp / "absent.go";
  EXPECT_EQ(Modify(path, {{"a", "b"}}), "File '" + path + "' does not exist.");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ModifyFileAction, UnreadableAndUncheckableFilesAreLeftAlone) {
  TempDir tmp;
  WriteAll(tmp / "plain", "x");
  // A path through a regular file cannot be looked up at all.
  std::string through = tmp / "plain/inner";
  // ENOTDIR is kept apart from a plainly absent file, which gets the "does not exist" message
  // instead.
  EXPECT_EQ(Modify(through, {{"x", "y"}}), "Error checking file '" + through + "': stat " + through + ": Not a directory");

  // A directory passes the lookup and fails the read, for root too; so does a FIFO, at once.
  EXPECT_EQ(Modify(tmp.path(), {{"x", "y"}}), "Error reading file '" + tmp.path() + "': " + tmp.path() + " is not a regular file");
  // A plain blocking open of a FIFO for reading waits for a writer, and none exists here, so the
  // file type has to be noticed first or the test would hang.
  std::string fifo = tmp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Modify(fifo, {{"x", "y"}}), "Error reading file '" + fifo + "': " + fifo + " is not a regular file");

  // The skip ends the test here for root; the checks above have already run.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  std::string locked = tmp / "locked";
  // Mode 0200 leaves the file writable but not readable, so the lookup succeeds and the failure
  // comes from the open for reading. The mode is restored before ReadAll, which needs read access.
  WriteAll(locked, "x");
  ::chmod(locked.c_str(), 0200);
  EXPECT_EQ(Modify(locked, {{"x", "y"}}), "Error reading file '" + locked + "': open " + locked + ": Permission denied");
  ::chmod(locked.c_str(), 0600);
  EXPECT_EQ(ReadAll(locked), "x");
}

// The file is changed in place: a file the user made read-only stays as it is, and a writable
// one keeps its owner and mode; the messages name the file.
TEST(ModifyFileAction, RespectsReadOnlyFilesAndKeepsOwnerAndMode) {
  TempDir tmp;
  std::string locked = tmp / "locked.go";
  WriteAll(locked, "old text\n");
  ::chmod(locked.c_str(), 0444);
  // Reading works with mode 0444, so the refusal comes at the write step. There is no root skip:
  // the same message is expected for root, which the kernel would normally let write.
  EXPECT_EQ(Modify(locked, {{"old", "new"}}), "Error writing file '" + locked + "': open " + locked + ": Permission denied");
  EXPECT_EQ(ReadAll(locked), "old text\n");
  EXPECT_EQ(ModeOf(locked), 0444u);

  std::string shared = tmp / "shared.go";
  WriteAll(shared, "old text\n");
  ::chmod(shared.c_str(), 0640);
  // Giving the file to another owner makes the uid check below meaningful for root, since a newly
  // created replacement would belong to root.
  if (::geteuid() == 0) { ASSERT_EQ(::chown(shared.c_str(), 4321, 4321), 0); }
  struct stat before {};
  ASSERT_EQ(::stat(shared.c_str(), &before), 0);
  EXPECT_EQ(Modify(shared, {{"old", "new"}}), shared + " has been updated.");
  struct stat after {};
  ASSERT_EQ(::stat(shared.c_str(), &after), 0);
  EXPECT_EQ(ReadAll(shared), "new text\n");
  EXPECT_EQ(after.st_uid, before.st_uid);
  // An unchanged inode shows the file was rewritten in place, not replaced by renaming a new file
  // over it.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ModeOf(shared), 0640u);
}

TEST(ModifyFileAction, TildePathIsBelowHome) {
  TempDir home;
  ScopedEnv env("HOME", home.path());
  WriteAll(home / "cfg", "port=1");
  // The message repeats the path as typed, with the tilde, although the edit lands in the
  // directory HOME names.
  EXPECT_EQ(Modify("~/cfg", {{"1", "2"}}), "~/cfg has been updated.");
  EXPECT_EQ(ReadAll(home / "cfg"), "port=2");
}

TEST(ModifyFileAction, StringAndContractValues) {
  // The second block deletes text; its empty new side still prints as a blank line between the
  // fences.
  actions::ModifyFileAction action(flow::ModifyFileAction{"a.c", {{"int x;", "long x;"}, {"f()", ""}}});
  EXPECT_EQ(action.ActionType(), "modify_file_action");
  EXPECT_TRUE(action.NeedConfirmation());
  EXPECT_EQ(action.String(),
            "modify_file_action: a.c\n"
            "```old\nint x;\n```\n\n```new\nlong x;\n```\n"
            "```old\nf()\n```\n\n```new\n\n```\n");
}

TEST(GenerateDiff, ComparesByLinePosition) {
  const int w = 40;
  auto same = [&](const char* l) { return theme::RenderOriginalLines(std::string("  ") + l, Theme(), w); };
  auto del = [&](const char* l) { return theme::RenderDeletedLines(std::string("- ") + l, Theme(), w); };
  auto add = [&](const char* l) { return theme::RenderAddedLines(std::string("+ ") + l, Theme(), w); };
  // Puts newlines between entries only, because the diff is expected without a trailing one.
  auto join = [](std::vector<std::string> v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "\n" : "") + v[i];
    return out;
  };
  struct Case {
    std::string old_text, new_text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb", "a\nB\nc", {same("a"), del("b"), add("B"), add("c")}},
      {"x\ny\nz", "x", {same("x"), del("y"), del("z")}},
      {"", "", {same("")}},
      {"", "new", {del(""), add("new")}},
      {"end\n", "end\n", {same("end"), same("")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(actions::generateDiff(Theme(), c.old_text, c.new_text, w), join(c.lines)) << c.old_text << " -> " << c.new_text;
  }
}

// Each block says how many places it changes (all of them) or that it will not apply, and
// blocks never run together on one line.
TEST(ModifyFileAction, PreviewCountsEachBlocksReplacements) {
  TempDir tmp;
  // Resolving the temporary path first leaves alias.py as the only symbolic link the preview can
  // meet.
  std::string dir = std::filesystem::canonical(tmp.path()).string();
  WriteAll(dir + "/m.py", "a\nb\nb\nq\n");
  // The target is relative on purpose: the preview quotes the link text "m.py" but names the
  // resolved full path as the file written.
  std::filesystem::create_symlink("m.py", dir + "/alias.py");
  // The newline is added outside the rendered text, so each block's note ends its own line before
  // the diff starts.
  auto block = [&](const std::string& line) { return theme::RenderActionOutput(line, Theme(), 60) + "\n"; };
  // The size stays at 8 bytes because b -> c (twice) and q -> r swap single characters, and the
  // unmatched zz block contributes nothing.
  actions::ModifyFileAction action(flow::ModifyFileAction{dir + "/m.py", {{"b", "c"}, {"q", "r"}, {"zz", "y"}}});
  EXPECT_EQ(action.RenderExecutePreview(Theme(), 60),
            theme::RenderActionOutput("About to modify " + dir + "/m.py\nWrites 8 bytes to " + dir +
                                          "/m.py, replacing the existing file of 8 bytes.",
                                      Theme(), 60) +
                "\n" +
                block("Block 1 of 3 replaces 2 occurrences.") + actions::generateDiff(Theme(), "b", "c", 60) + "\n" +
                block("Block 2 of 3 replaces 1 occurrence.") + actions::generateDiff(Theme(), "q", "r", 60) + "\n" +
                block("Block 3 of 3 is not found in the file and will not be applied.") +
                actions::generateDiff(Theme(), "zz", "y", 60));

  // What follows the heading starts at the left edge, not after its padding.
  std::string shown = tolva::styling::Strip(action.RenderExecutePreview(Theme(), 60));
  EXPECT_NE(shown.find("\nBlock 1 of 3"), std::string::npos) << shown;

  actions::ModifyFileAction through_link(flow::ModifyFileAction{dir + "/alias.py", {{"a", "x"}}});
  EXPECT_EQ(through_link.RenderExecutePreview(Theme(), 200),
            theme::RenderActionOutput("About to modify " + dir + "/alias.py\n" + dir + "/alias.py is a symbolic link to "
                                          "m.py.\nWrites 8 bytes to " + dir + "/m.py, replacing the existing file of 8 bytes.",
                                      Theme(), 200) +
                "\n" +
                theme::RenderActionOutput("Block 1 of 1 replaces 1 occurrence.", Theme(), 200) + "\n" +
                actions::generateDiff(Theme(), "a", "x", 200));

  // With no file there is nothing to count matches in, so the per-block notes drop out while the
  // diff is still shown.
  actions::ModifyFileAction missing(flow::ModifyFileAction{dir + "/gone.py", {{"a", "x"}}});
  EXPECT_EQ(missing.RenderExecutePreview(Theme(), 200),
            theme::RenderActionOutput("About to modify " + dir + "/gone.py\n" + dir +
                                          "/gone.py does not exist: nothing will be changed.",
                                      Theme(), 200) +
                "\n" +
                actions::generateDiff(Theme(), "a", "x", 200));
}

// Matches are taken left to right: in "aaa" the match at 0 is replaced and the search goes on at
// 2, leaving "ba" and a count of 1. An empty search text matches nothing and returns 0.
TEST(ReplaceAll, CountsNonOverlappingMatches) {
  struct Case {
    std::string text, from, to, out;
    size_t n;
  } cases[] = {
      {"aaa", "aa", "b", "ba", 1}, {"abcabc", "bc", "", "aa", 2}, {"xyz", "q", "r", "xyz", 0}, {"xyz", "", "r", "xyz", 0},
  };
  // Each case is copied because ReplaceAll edits its text argument in place.
  for (auto c : cases) {
    EXPECT_EQ(actions::ReplaceAll(c.text, c.from, c.to), c.n);
    EXPECT_EQ(c.text, c.out);
  }
}

TEST(ModifyFileAction, DebugRecordsNameEachBlock) {
  TempDir tmp;
  std::string path = tmp / "f";
  WriteAll(path, "abc");
  LogCapture capture;
  // The records are at Debug level, so the level is lowered for the call and set back to Info
  // afterwards.
  tolva::base::log::SetLevel(tolva::base::log::Level::Debug);
  Modify(path, {{"b", "B"}, {"zz", "y"}});
  tolva::base::log::SetLevel(tolva::base::log::Level::Info);
  auto found = capture.find("Found the old string with the new string in file");
  auto missing = capture.find("Failed to find the old string with the new string in file");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(missing.size(), 1u);
  // The "file" attribute holds the contents as they were before that block, not the path: "abc"
  // for block 1, then "aBc" for block 2, once b has become B. Blocks are numbered from 1 over the
  // total.
  EXPECT_EQ(found[0].attrs.dump(), R"({"block #":"1/2","old string":"b","new string":"B","file":"abc"})");
  EXPECT_EQ(missing[0].attrs.dump(), R"({"block #":"2/2","old string":"zz","new string":"y","file":"aBc"})");
  EXPECT_EQ(missing[0].level, tolva::base::log::Level::Debug);
}

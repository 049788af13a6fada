/*
 * Feeds patch text to ParseUnifiedDiff and compares the files, hunks and numbered lines that come
 * back with values written by hand. The first test reads one git diff field by field; the second
 * runs a table whose rows hold a whole expected file list, so a file too many or too few fails
 * just as a wrong line does. Rows share no state, since each makes its own call. Names are
 * expected as the patch wrote them, with prefixes, quotes and trailing tabs; PathOf, tested in
 * names_test.cpp, takes those off.
 */
#include "tui/viewer/diff_parse.h"

#include <gtest/gtest.h>

namespace tolva::tui {
namespace {

TEST(ParseUnifiedDiff, GitDiffOfOneFile) {
  // The hunk header counts 3 old and 4 new lines, but the body holds 3 of each: keep, gone, again
  // and keep, added, again. The backslash line therefore arrives while one new line is still owed,
  // and even so it must not become a line of the hunk.
  ParsedDiff d = ParseUnifiedDiff(
      "diff --git a/x.txt b/x.txt\n"
      "index 1..2 100644\n"
      "--- a/x.txt\n"
      "+++ b/x.txt\n"
      "@@ -10,3 +12,4 @@ func main() {\n"
      " keep\n"
      "+added\n"
      "-gone\n"
      " again\n"
      "\\ No newline at end of file\n");
  // ASSERT stops the test here, because Files[0] would be read out of range if nothing was parsed.
  // The check before Hunks[0] is there for the same reason.
  ASSERT_EQ(d.Files.size(), 1u);
  const DiffFile& f = d.Files[0];
  EXPECT_EQ(f.OldName, "a/x.txt");
  EXPECT_EQ(f.NewName, "b/x.txt");
  ASSERT_EQ(f.Hunks.size(), 1u);
  // The header is kept whole, including the function text that git puts after the second @@.
  EXPECT_EQ(f.Hunks[0].Header, "@@ -10,3 +12,4 @@ func main() {");
  // The first number is the line's place on its own side, old for context and deleted lines and
  // new for added ones; the second is its place in the new file, 0 for a deleted line. Counting
  // starts at 10 and 12: "keep" takes both and moves them to 11 and 13, "added" takes 13 from the
  // new side alone, "gone" takes 11 from the old side alone, so "again" lands on 12 and 14.
  std::vector<DiffLine> want = {
      {DiffLineContext, "keep", 10, 12},
      {DiffLineAdded, "added", 13, 13},
      {DiffLineDeleted, "gone", 11, 0},
      {DiffLineContext, "again", 12, 14},
  };
  EXPECT_EQ(f.Hunks[0].Lines, want);
}

// Many rows turn on the counts in the hunk header, since "--- x" can be a deleted line or the
// start of a file. With "@@ -5 +5 @@" one old line is owed, so "--- x" is content and uses it up,
// and the "---" and "-y" after it are left out. With "@@ -1,9 +1,9 @@" eight old lines are still
// owed when "--- a/y" and "+++ b/y" come, yet they open the next file. An empty line is likewise
// context inside a hunk, but not once the counts are used up.
TEST(ParseUnifiedDiff, EdgeCases) {
  struct Case {
    const char* name;
    const char* text;
    // Rows fill DiffFile by position: the two names, the hunks, the binary mark, a pointer, the
    // renamed mark, the old and new mode, the copied mark, and last a flag set where the names
    // come from the rename lines and so have no prefix. Values left off the end take their
    // defaults, so a member added in the middle of DiffFile would shift what these rows mean.
    std::vector<DiffFile> want;
  } cases[] = {
      {"not a diff", "hello\nworld\n", {}},
      {"empty", "", {}},
      {"hunk before any file is dropped", "@@ -1 +1 @@\n+x\n--- a\n+++ b\n", {{"a", "b", {}}}},
      // A count left out is 1; what follows the lines the header counts is no part of the hunk.
      {"counts without commas", "--- a\n+++ b\n@@ -1 +1 @@\n c\n+d\n",
       {{"a", "b", {{"@@ -1 +1 @@", {{DiffLineContext, "c", 1, 1}}}}}}},
      {"new and deleted files", "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1 @@\n+n\n--- a/o.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-o\n",
       {{"/dev/null", "b/n.txt", {{"@@ -0,0 +1 @@", {{DiffLineAdded, "n", 1, 1}}}}},
        {"a/o.txt", "/dev/null", {{"@@ -1 +0,0 @@", {{DiffLineDeleted, "o", 1, 0}}}}}}},
      // Inside a hunk that still has old lines to come, "--- x" is a deleted line.
      {"deleted line that looks like a header", "--- a\n+++ b\n@@ -5 +5 @@\n--- x\n---\n-y\n",
       {{"a", "b", {{"@@ -5 +5 @@", {{DiffLineDeleted, "-- x", 5, 0}}}}}}},
      {"a MIME boundary deleted", "--- a/m.eml\n+++ b/m.eml\n@@ -1,3 +1 @@\n------=_Part_1\n-body\n keep\n",
       {{"a/m.eml", "b/m.eml",
         {{"@@ -1,3 +1 @@", {{DiffLineDeleted, "-----=_Part_1", 1, 0}, {DiffLineDeleted, "body", 2, 0},
                             {DiffLineContext, "keep", 3, 1}}}}}}},
      {"a deleted \"-- x\" and an added \"++ y\" that end their hunk",
       "--- a/s.sql\n+++ b/s.sql\n@@ -1,2 +1,2 @@\n k\n--- old\n+++ new\n@@ -9 +9 @@\n k\n",
       {{"a/s.sql", "b/s.sql",
         {{"@@ -1,2 +1,2 @@", {{DiffLineContext, "k", 1, 1}, {DiffLineDeleted, "-- old", 2, 0}, {DiffLineAdded, "++ new", 2, 2}}},
          {"@@ -9 +9 @@", {{DiffLineContext, "k", 9, 9}}}}}}},
      {"dashes in lines that end with a carriage return", "--- a/w\n+++ b/w\n@@ -1,2 +1 @@\n---\r\n k\r\n",
       {{"a/w", "b/w", {{"@@ -1,2 +1 @@", {{DiffLineDeleted, "--\r", 1, 0}, {DiffLineContext, "k\r", 2, 1}}}}}}},
      {"an empty line inside a hunk is a context line", "--- a/e\n+++ b/e\n@@ -1,3 +1,3 @@\n a\n\n b\n",
       {{"a/e", "b/e",
         {{"@@ -1,3 +1,3 @@", {{DiffLineContext, "a", 1, 1}, {DiffLineContext, "", 2, 2}, {DiffLineContext, "b", 3, 3}}}}}}},
      // A header that promises more lines than follow (a patch put together by hand) ends where
      // the next file's lines begin.
      {"counts larger than the lines", "--- a/x\n+++ b/x\n@@ -1,9 +1,9 @@\n-a\n+b\n--- a/y\n+++ b/y\n@@ -1 +1 @@\n-c\n+d\n",
       {{"a/x", "b/x", {{"@@ -1,9 +1,9 @@", {{DiffLineDeleted, "a", 1, 0}, {DiffLineAdded, "b", 1, 1}}}}},
        {"a/y", "b/y", {{"@@ -1 +1 @@", {{DiffLineDeleted, "c", 1, 0}, {DiffLineAdded, "d", 1, 1}}}}}}},
      // git log -p: a blank line and the next commit's message follow the last hunk.
      {"commits between the files",
       "commit 1\n\n    first\n\ndiff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n\ncommit 2\n\n    indented\n -not\n",
       {{"a/x", "b/x", {{"@@ -1 +1 @@", {{DiffLineDeleted, "a", 1, 0}, {DiffLineAdded, "b", 1, 1}}}}}}},
      {"unreadable hunk header keeps the counters", "--- a\n+++ b\n@@ -3 +4 @@\n x\n@@ nonsense\n x\n",
       {{"a", "b", {{"@@ -3 +4 @@", {{DiffLineContext, "x", 3, 4}}}, {"@@ nonsense", {{DiffLineContext, "x", 4, 5}}}}}}},
      {"names keep what follows the path", "--- a/f.c\t2024-01-01\n+++ b/f.c\t2024-01-02\n",
       {{"a/f.c\t2024-01-01", "b/f.c\t2024-01-02", {}}}},
      {"+++ without a file is dropped", "+++ b\n--- a\n", {{"a", "", {}}}},
      {"a marker followed by blanks only keeps the last blank", "---  \n", {{" ", "", {}}}},
      {"two-byte lines are diff lines", "--- a\n+++ b\n@@ -1,2 +1,2 @@\n--\n++\n",
       {{"a", "b", {{"@@ -1,2 +1,2 @@", {{DiffLineDeleted, "-", 1, 0}, {DiffLineAdded, "+", 1, 1}}}}}}},
      {"a huge number reads as 0", "--- a\n+++ b\n@@ -99999999999 +2 @@\n x\n",
       {{"a", "b", {{"@@ -99999999999 +2 @@", {{DiffLineContext, "x", 0, 2}}}}}}},
      {"binary files, as git writes them without and with --binary",
       "diff --git a/i.png b/i.png\nindex 1..2\nBinary files a/i.png and b/i.png differ\n"
       "diff --git a/n.ico b/n.ico\nnew file mode 100644\nGIT binary patch\nliteral 3\nKcmZQz\n\n--- a/t\n+++ b/t\n",
       {{"a/i.png", "b/i.png", {}, true}, {"a/n.ico", "b/n.ico", {}, true}, {"a/t", "b/t", {}}}},
      // Changes git tells in its extended header alone are files of their own, in diff order.
      {"a rename without edits, between files with lines",
       "--- a/p\n+++ b/p\n@@ -1 +1 @@\n-x\n"
       "diff --git a/old name.c b/new name.c\nsimilarity index 100%\nrename from old name.c\nrename to new name.c\n"
       "diff --git a/q b/q\n--- a/q\n+++ b/q\n",
       {{"a/p", "b/p", {{"@@ -1 +1 @@", {{DiffLineDeleted, "x", 1, 0}}}}},
        {"a/old name.c", "b/new name.c", {}, false, nullptr, true},
        {"a/q", "b/q", {}}}},
      {"a header followed by another file's lines", "diff --git a/o b/n\nrename from o\nrename to n\n--- a/x\n+++ b/x\n",
       {{"a/o", "b/n", {}, false, nullptr, true}, {"a/x", "b/x", {}}}},
      {"a rename with edits is an ordinary file",
       "diff --git a/o b/n\nsimilarity index 90%\nrename from o\nrename to n\n--- a/o\n+++ b/n\n",
       {{"a/o", "b/n", {}}}},
      {"a rename without prefixes takes its names from the rename lines",
       "diff --git o n\nrename from o\nrename to n\n", {{"o", "n", {}, false, nullptr, true, "", "", false, true}}},
      {"a copy without edits", "diff --git a/x.c b/y.c\nsimilarity index 100%\ncopy from x.c\ncopy to y.c\n",
       {{"a/x.c", "b/y.c", {}, false, nullptr, false, "", "", true}}},
      // git writes a tab after a name that holds a space; the header's file is still the one of
      // the lines, not a second, empty one.
      {"a deleted file whose name holds a space",
       "diff --git a/x y b/x y\ndeleted file mode 100644\nindex 1..0\n--- a/x y\t\n+++ /dev/null\n@@ -1 +0,0 @@\n-o\n",
       {{"a/x y\t", "/dev/null", {{"@@ -1 +0,0 @@", {{DiffLineDeleted, "o", 1, 0}}}}}}},
      {"the same without the tab",
       "diff --git a/x y b/x y\ndeleted file mode 100644\n--- a/x y\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-o\n-p\n",
       {{"a/x y", "/dev/null", {{"@@ -1,2 +0,0 @@", {{DiffLineDeleted, "o", 1, 0}, {DiffLineDeleted, "p", 2, 0}}}}}}},
      // "diff --git a/a b/c b/d e" splits in two places: the rename lines name the files.
      {"a rename whose names git's header cannot tell apart",
       "diff --git a/a b/c b/d e\nsimilarity index 100%\nrename from a b/c\nrename to d e\n",
       {{"a b/c", "d e", {}, false, nullptr, true, "", "", false, true}}},
      {"quoted names in git's header", "diff --git \"a/\\316\\261.sh\" \"b/\\316\\261.sh\"\nold mode 100644\nnew mode 100755\n",
       {{"\"a/\\316\\261.sh\"", "\"b/\\316\\261.sh\"", {}, false, nullptr, false, "100644", "100755"}}},
      {"mode change, empty file created, empty file deleted",
       "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n"
       "diff --git a/e.py b/e.py\nnew file mode 100644\nindex 0000000..e69de29\n"
       "diff --git a/g b/g\ndeleted file mode 100644\nindex e69de29..0000000\n",
       {{"a/run.sh", "b/run.sh", {}, false, nullptr, false, "100644", "100755"},
        {"/dev/null", "b/e.py", {}, false, nullptr, false, "", "100644"},
        {"a/g", "/dev/null", {}, false, nullptr, false, "100644", ""}}},
      {"a header that tells no change lists nothing", "diff --git a/x b/x\nindex 1..2\n", {}},
      {"carriage returns stay in the content", "--- a\r\n+++ b\r\n@@ -1 +1 @@\r\n x\r\n",
       {{"a\r", "b\r", {{"@@ -1 +1 @@\r", {{DiffLineContext, "x\r", 1, 1}}}}}}},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a failure, and the row's name tells which one
    // broke.
    EXPECT_EQ(ParseUnifiedDiff(c.text).Files, c.want) << c.name;
  }
}

}  // namespace
}  // namespace tolva::tui

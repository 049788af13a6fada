// The diff panel's rows: where each line of a file goes, before anything is drawn.
#include "tui/viewer/rows.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tolva::tui {
namespace {

// The rows in a short notation: "title", "", "note 0", "@0" for a hunk's header, "L 3~5" for
// line 3 paired with line 5 (~- when alone), "P 3|5" for a pair row (- for a filler cell),
// "text 4+2" for text at offset 4, 2 bytes long.
std::vector<std::string> RowsShown(const DiffRows& r) {
  std::vector<std::string> out;
  // A negative index means no line on that side, so it prints as -; 0 is the hunk's first line.
  auto n = [](int32_t i) { return i < 0 ? std::string("-") : std::to_string(i); };
  for (const DiffRow& row : r.rows) {
    switch (row.kind) {
      case DiffRow::Title: out.emplace_back("title"); break;
      case DiffRow::Blank: out.emplace_back(""); break;
      case DiffRow::Note: out.push_back(fmt::format("note {}", row.a)); break;
      case DiffRow::HunkHeader: out.push_back(fmt::format("@{}", row.hunk)); break;
      case DiffRow::Line: out.push_back(fmt::format("L {}~{}", n(row.a), n(row.b))); break;
      case DiffRow::Pair: out.push_back(fmt::format("P {}|{}", n(row.a), n(row.b))); break;
      case DiffRow::Text: out.push_back(fmt::format("text {}+{}", row.a, row.b)); break;
    }
  }
  return out;
}

// The reference points into d, so the ParsedDiff must outlive it. A wrong count is only recorded
// as a failure; with no files at all, at(0) then throws.
const DiffFile& OnlyFile(const ParsedDiff& d) {
  EXPECT_EQ(d.Files.size(), 1u);
  return d.Files.at(0);
}

// hunkRows holds the index in want of each hunk's header, so an extra row above a header shifts
// both lists.
struct RowsCase {
  const char* name;
  const char* patch;
  bool aligned;
  std::vector<std::string> want;
  std::vector<int> hunkRows;
};

TEST(DiffRows, LinesPairUpWithinTheirRun) {
  // Rows name lines by their index in the hunk, from 0: the first keep is 0, one to three are 1 to
  // 3, uno and dos are 4 and 5, the last keep is 6. So one pairs with uno as 1~4, and three has no
  // partner.
  const char* run = "--- a/x\n+++ b/x\n@@ -1,5 +1,4 @@\n keep\n-one\n-two\n-three\n+uno\n+dos\n keep\n";
  // Unaligned, the first hunk fills rows 3 and 4 and its blank row is 5, putting @1 on row 6;
  // aligned, a and b share row 3 and @1 moves up to 5.
  const char* twoHunks = "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n@@ -9 +9,2 @@\n c\n+d\n";
  RowsCase cases[] = {
      {"three deleted lines and two added: the k-th of each paired", run, false,
       {"title", "", "@0", "L 0~-", "L 1~4", "L 2~5", "L 3~-", "L 4~1", "L 5~2", "L 6~-", "", ""}, {2}},
      {"the same, aligned: a filler cell under the added side", run, true,
       {"title", "", "@0", "P 0|0", "P 1|4", "P 2|5", "P 3|-", "P 6|6", "", ""}, {2}},
      {"two hunks, each closed by a blank row", twoHunks, false,
       {"title", "", "@0", "L 0~1", "L 1~0", "", "@1", "L 0~-", "L 1~-", "", ""}, {2, 6}},
      {"an added line alone, aligned: a filler cell on the old side", twoHunks, true,
       {"title", "", "@0", "P 0|1", "", "@1", "P 0|0", "P -|1", "", ""}, {2, 5}},
      {"a rename without edits: its note, then a blank row",
       "diff --git a/old.c b/new.c\nsimilarity index 100%\nrename from old.c\nrename to new.c\n", false,
       {"title", "", "note 0", "", ""}, {}},
  };
  for (const RowsCase& c : cases) {
    ParsedDiff d = ParseUnifiedDiff(c.patch);
    DiffRows rows = FileRows(OnlyFile(d), c.aligned);
    EXPECT_EQ(RowsShown(rows), c.want) << c.name;
    EXPECT_EQ(rows.hunkRows, c.hunkRows) << c.name;
  }
}

// Every line of the file is on exactly one row on its side, in order, either way.
TEST(DiffRows, EveryLineOnceOnItsSide) {
  ParsedDiff d = ParseUnifiedDiff(
      "--- a/x\n+++ b/x\n@@ -1,6 +1,5 @@\n-a\n+b\n+c\n k\n-d\n-e\n+f\n k\n-g\n");
  const DiffHunk& h = OnlyFile(d).Hunks.at(0);
  for (bool aligned : {false, true}) {
    std::vector<int> left, right;
    for (const DiffRow& row : FileRows(OnlyFile(d), aligned).rows) {
      if (row.kind == DiffRow::Line) {
        // In a Line row b only names the partner, which has a row of its own, so counting b too
        // would list lines twice. A context line goes to both sides.
        DiffLineType type = h.Lines[static_cast<size_t>(row.a)].Type;
        if (type != DiffLineAdded) left.push_back(row.a);
        if (type != DiffLineDeleted) right.push_back(row.a);
      } else if (row.kind == DiffRow::Pair) {
        if (row.a >= 0) left.push_back(row.a);
        if (row.b >= 0) right.push_back(row.b);
      }
    }
    EXPECT_EQ(left, (std::vector<int>{0, 3, 4, 5, 7, 8})) << aligned;
    EXPECT_EQ(right, (std::vector<int>{1, 2, 3, 6, 7})) << aligned;
  }
}

TEST(DiffRows, TextIsOneRowALine) {
  EXPECT_EQ(RowsShown(TextRows("No diff found.")), (std::vector<std::string>{"text 0+14"}));
  // The second newline is at offset 4, so an empty row follows at 5.
  EXPECT_EQ(RowsShown(TextRows("a\nbc\n")), (std::vector<std::string>{"text 0+1", "text 2+2", "text 5+0"}));
  EXPECT_EQ(RowsShown(TextRows("")), (std::vector<std::string>{"text 0+0"}));
}

}  // namespace
}  // namespace tolva::tui

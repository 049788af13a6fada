// Names as the user wrote them: git's quoting undone, its prefixes and the tab after a name with
// a space taken off, titles that say "→" only for a rename or a copy, and the tree's counts.
#include "tui/viewer/names.h"

#include <gtest/gtest.h>

namespace tolva::tui {
namespace {

TEST(DiffNames, GitQuotingIsUndone) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {R"("\316\261\316\262.txt")", "αβ.txt"},
      {R"("a\tb")", "a\tb"},
      {R"("say \"hi\"")", "say \"hi\""},
      {R"("back\\slash")", "back\\slash"},
      {R"("\033[31mred")", "\x1b[31mred"},
      {R"("")", ""},
      // What git never writes stays as written.
      {R"("unknown \q escape")", R"("unknown \q escape")"},
      {R"("ends in a backslash\")", R"("ends in a backslash\")"},
      {R"("inner " quote")", R"("inner " quote")"},
      {R"("\47 short octal")", R"("\47 short octal")"},
      {"\"unclosed", "\"unclosed"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnquoteGitName(c.in), c.want) << c.in;
}

TEST(DiffNames, PathsLoseWhatGitAddedToThem) {
  struct Case {
    const char* written;
    bool newSide, unprefixed;
    const char* want;
  } cases[] = {
      {"a/src/x.c", false, false, "src/x.c"},
      {"b/src/x.c", true, false, "src/x.c"},
      {"b/src/x.c", false, false, "b/src/x.c"},  // only the side's own prefix
      {"a/dir/x", false, true, "a/dir/x"},        // names of "rename from" lines have none
      {"/dev/null", true, false, "/dev/null"},
      {"b/file with space.txt\t", true, false, "file with space.txt"},
      {"a/f.c\t2024-01-01 10:00", false, false, "f.c"},
      {R"("b/\316\261\316\262.txt")", true, false, "αβ.txt"},
      {"\"b/tab\\there.txt\"\t", true, false, "tab\there.txt"},
      {"b/", true, false, "b/"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathOf(c.written, c.newSide, c.unprefixed), c.want) << c.written;
}

DiffFile File(std::string oldName, std::string newName, std::vector<DiffLineType> lines = {}) {
  DiffFile f{std::move(oldName), std::move(newName), {}};
  if (!lines.empty()) {
    f.Hunks.push_back({"@@ -1 +1 @@", {}});
    for (DiffLineType t : lines) f.Hunks[0].Lines.push_back({t, "x", 1});
  }
  return f;
}

// `f` with one of its marks set: Renamed, Copied, Binary.
DiffFile With(DiffFile f, bool DiffFile::*mark) {
  f.*mark = true;
  return f;
}

TEST(DiffNames, TitlesAndTreeLines) {
  constexpr DiffLineType A = DiffLineAdded, D = DiffLineDeleted, C = DiffLineContext;
  DiffFile renamed = With(File("a/old.c", "b/new.c"), &DiffFile::Renamed);
  DiffFile copied = With(File("a/x.c", "b/y.c"), &DiffFile::Copied);
  DiffFile binary = With(File("a/logo.png", "b/logo.png"), &DiffFile::Binary);
  struct Case {
    const char* name;
    DiffFile file;
    const char* title;
    const char* tree;  // 30 cells
  } cases[] = {
      {"edited", File("a/src/x.c", "b/src/x.c", {C, D, A, A}), "📄 src/x.c", "src/x.c                +2 -1  "},
      {"only additions", File("a/x", "b/x", {A, A, A}), "📄 x", "x                         +3  "},
      {"only deletions", File("a/x", "b/x", {D}), "📄 x", "x                         -1  "},
      {"new", File("/dev/null", "b/n.txt", {A}), "📄 n.txt", "n.txt (new)               +1  "},
      {"deleted", File("a/o.txt", "/dev/null", {D, D}), "📄 o.txt", "o.txt (deleted)           -2  "},
      {"renamed without edits", renamed, "📄 old.c → new.c", "new.c (renamed)               "},
      {"renamed with edits", File("a/old.c", "b/new.c", {D, A}), "📄 old.c → new.c", "new.c                  +1 -1  "},
      {"copied", copied, "📄 x.c → y.c", "y.c (copied)                  "},
      {"binary", binary, "📄 logo.png", "logo.png (binary)             "},
      {"quoted CJK", File(R"("a/\346\227\245\346\234\254.txt")", R"("b/\346\227\245\346\234\254.txt")", {D, A}),
       "📄 日本.txt", "日本.txt               +1 -1  "},
      {"a space", File("a/my notes.md\t", "b/my notes.md\t", {A}), "📄 my notes.md", "my notes.md               +1  "},
      {"a long name is cut before its counts",
       File("a/a-very-long-directory/and-a-long-name.txt", "b/a-very-long-directory/and-a-long-name.txt", {D, A}),
       "📄 a-very-long-directory/and-a-long-name.txt", "a-very-long-directo... +1 -1  "},
      {"an escape sequence in a name stays off the screen", File("\"a/\\033[2Jx\"", "\"b/\\033[2Jx\""), "📄 x",
       "x                             "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileTitle(c.file), c.title) << c.name;
    EXPECT_EQ(TreeLine(c.file, 30), c.tree) << c.name;
  }
}

// A narrow tree (17 cells) keeps the end of a name that does not fit: the file's own name tells
// the lines apart. What happened to the file stays while the path keeps a few cells.
TEST(DiffNames, NarrowTreeLinesKeepTheNamesEnd) {
  constexpr DiffLineType A = DiffLineAdded, D = DiffLineDeleted;
  struct Case {
    const char* name;
    DiffFile file;
    const char* tree;
  } cases[] = {
      {"fits", File("a/x.c", "b/x.c", {D, A}), "x.c       +1 -1  "},
      {"a long path", File("a/src/viewer/file13.c", "b/src/viewer/file13.c", {D, A}), "…file13.c +1 -1  "},
      {"new, with its mark", File("/dev/null", "b/docs/changes-2024.md", {A}), "…24.md (new) +1  "},
      {"the mark gives way before the path", File("a/.gitignore", "/dev/null", {D, D}), ".gitignore   -2  "},
      {"too little room for the mark", With(File("a/docs/old.md", "b/docs/guide/new.md"), &DiffFile::Renamed), "…s/guide/new.md  "},
      // A wide character split by the cut leaves a space.
      {"wide characters", File("a/日本語のファイル.txt", "b/日本語のファイル.txt", {A}), "… ァイル.txt +1  "},
  };
  for (const Case& c : cases) EXPECT_EQ(TreeLine(c.file, 17, true), c.tree) << c.name;
}

}  // namespace
}  // namespace tolva::tui

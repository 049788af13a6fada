// What the side-by-side viewer calls each file of a patch: its paths as the user wrote them, its
// title above its lines, its line in the file tree, and the notes told in place of lines for a
// change git states in its header alone. All safe to show (no escape or control character of
// the patch's own).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/viewer/diff_parse.h"

namespace tolva::tui {

// A name git quoted C-style ("\"a/\\316\\261.txt\"", for names with bytes outside printable
// ASCII, quotes or backslashes) as it was before: octal escapes, \t, \n, \", \\ and the others
// decoded. Anything else, or a quoted name git could not have written, stays as it is.
std::string UnquoteGitName(std::string_view name);

// The path a name of the patch stands for: without what follows it on its line, unquoted, and
// without git's "a/" (old side) or "b/" (new side) unless `unprefixed`. "/dev/null" stays.
std::string PathOf(std::string_view written, bool newSide, bool unprefixed);
std::string OldPath(const DiffFile& f);
std::string NewPath(const DiffFile& f);

// The lines a file adds and deletes.
struct LineCounts {
  int added = 0, deleted = 0;
};
LineCounts CountLines(const DiffFile& f);

// "📄 " and the file's path, or its old and new path joined by " → " when it was renamed or
// copied.
std::string FileTitle(const DiffFile& f);
// The new path (the old one for a deleted file), with what happened to the file when it was
// not only edited: " (binary)", " (deleted)", " (new)", " (renamed)", " (copied)".
std::string TreeName(const DiffFile& f);
// The file's line in the tree, `width` cells: its name, cut with "..." where it does not fit,
// then its counts ("+3 -1") at the right, two cells from the edge. In a narrow tree
// (`keepEnd`) a name that does not fit keeps its end, after "…": there the file's own name
// tells the lines apart, not the folders they share.
std::string TreeLine(const DiffFile& f, int width, bool keepEnd = false);
// What the diff panel says of a file that has no lines to show ("Binary file changed",
// "Renamed, content unchanged", "Mode changed from A to B", "New empty file", ...).
std::vector<std::string> FileNotes(const DiffFile& f);

}  // namespace tolva::tui

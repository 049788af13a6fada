// What the side-by-side viewer calls each file of a patch: its title above its lines, its entry
// in the file tree, and the notes told in place of lines for a change git states in its header
// alone. All safe to show (no escape or control character of the patch's own).
#pragma once

#include <string>
#include <vector>

#include "tui/viewer/diff_parse.h"

namespace tolva::tui {

// "📄 " and the file's names: the old and the new one joined by " → " when they differ.
std::string FileTitle(const DiffFile& f);
// The new name (the old one for a deleted file), with what happened to the file when it was
// not only edited: " (binary)", " (deleted)", " (new)", " (renamed)".
std::string TreeName(const DiffFile& f);
// What the diff panel says of a file that has no lines to show ("Binary file changed",
// "Renamed, content unchanged", "Mode changed from A to B", "New empty file", ...).
std::vector<std::string> FileNotes(const DiffFile& f);

}  // namespace tolva::tui

// Unified diffs read into files, hunks and numbered lines, for the diff viewers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::tui {

enum DiffLineType { DiffLineContext = 0, DiffLineAdded = 1, DiffLineDeleted = 2 };

struct DiffLine {
  DiffLineType Type = DiffLineContext;
  // The line without its marker. It views the patch text, which every DiffFile of the parse
  // keeps alive: keep a line only as long as its file.
  std::string_view Content;
  int LineNumber = 0;  // old side for context and deleted lines, new side for added lines
  int NewLineNumber = 0;  // new side for context and added lines, 0 for deleted lines
  bool operator==(const DiffLine&) const = default;
};

struct DiffHunk {
  std::string Header;  // the whole "@@" line
  std::vector<DiffLine> Lines;
  bool operator==(const DiffHunk&) const = default;
};

struct DiffFile {
  std::string OldName;  // as written after "---", prefixes and all
  std::string NewName;  // as written after "+++"
  std::vector<DiffHunk> Hunks;
  bool Binary = false;  // git's "Binary files ... differ" or "GIT binary patch": no lines to show
  // The patch text the lines view: a large patch is held once, not once more per line.
  std::shared_ptr<const std::string> Text;
  // A change git states in its extended header alone, with no lines: a rename or a copy without
  // edits, a mode change, an empty file created or deleted. Set only for such a file.
  bool Renamed = false;
  std::string OldMode, NewMode;  // "100644" and the like; empty when git names none
  bool Copied = false;           // a copy without edits ("copy from", "copy to")
  // The names are those of git's "rename from"/"copy from" lines, which carry no "a/" or "b/".
  bool Unprefixed = false;
  bool operator==(const DiffFile& o) const {
    return OldName == o.OldName && NewName == o.NewName && Hunks == o.Hunks && Binary == o.Binary &&
           Renamed == o.Renamed && OldMode == o.OldMode && NewMode == o.NewMode && Copied == o.Copied &&
           Unprefixed == o.Unprefixed;
  }
};

struct ParsedDiff {
  std::vector<DiffFile> Files;
};

// Never fails: text that is not a diff gives no files. Lines that fit no rule are skipped.
// Inside a hunk its header's counts decide what a line is, as git reads it: while the hunk
// still has old or new lines to come, "--- x" is a deleted line, not the next file's header,
// and a hunk ends once its counts are used up. A header whose counts promise more lines than
// follow (a patch put together by hand) ends where the next file's "---", "+++" and "@@" lines
// begin.
ParsedDiff ParseUnifiedDiff(std::string_view text);
// The same for text already shared, which the lines then view without a copy.
ParsedDiff ParseUnifiedDiff(std::shared_ptr<const std::string> text);

// A name as git writes it after "---" or "+++" without what follows it: the tab git writes after
// a name that holds a space, and the date other diff programs write after a tab. A quoted name
// ends at its closing quote.
std::string_view WrittenName(std::string_view name);

}  // namespace tolva::tui

// Unified diffs read into files, hunks and numbered lines, for the diff viewers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolva::tui {

enum DiffLineType { DiffLineContext = 0, DiffLineAdded = 1, DiffLineDeleted = 2 };

struct DiffLine {
  DiffLineType Type = DiffLineContext;
  std::string Content;  // the line without its marker
  int LineNumber = 0;   // old side for context and deleted lines, new side for added lines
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
  bool operator==(const DiffFile&) const = default;
};

struct ParsedDiff {
  std::vector<DiffFile> Files;
};

// Never fails: text that is not a diff gives no files. Lines that fit no rule are skipped.
ParsedDiff ParseUnifiedDiff(std::string_view text);

}  // namespace tolva::tui

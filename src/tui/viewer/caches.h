// Work the side-by-side viewer keeps between frames for the selected file: changed words, code
// colours, the tree's lines, the rows as drawn. All of it can be done again, so a copy of the
// viewer starts without it, and a new file, size, option, colour profile or theme drops what
// depends on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "styling/profile.h"
#include "styling/style.h"
#include "theme/theme.h"
#include "tui/viewer/diff_parse.h"
#include "tui/viewer/syntax.h"
#include "tui/viewer/word_diff.h"

namespace tolva::tui {

// Changed words of the pairs drawn so far, by hunk and deleted line.
class WordChangesCache {
 public:
  // The changed words between the deleted and the added line of one hunk of `file`.
  const std::optional<WordChanges>& get(const DiffFile& file, int hunk, int deleted, int added);

 private:
  std::unordered_map<uint64_t, std::optional<WordChanges>> words_;
};

// Code colours of one file: each side of each hunk as highlighted so far (a highlighter fed its
// lines in order), and the styles of the colours over each kind of cell.
class SyntaxSpansCache {
 public:
  // The spans of one line on one side (old: context and deleted lines; new: context and added),
  // or null when the file's language is unknown. A line wider than the viewer's line bound has
  // none, and the lines after it are coloured as if the side started there.
  const std::vector<SyntaxSpan>* spans(const DiffFile& file, int hunk, int line, bool left);
  // A code colour over a cell's style `base`; `baseId` names that style (0 to 3).
  const styling::Style& style(SyntaxKind kind, const styling::Style& base, int baseId, const theme::Theme& theme);
  // Forgets the styles (for another theme), keeping the spans.
  void dropStyles() { styles_.clear(); }

 private:
  struct Side {
    std::unique_ptr<SyntaxHighlighter> highlighter;
    bool unknown = false;  // no language for the file
    int next = 0;
    std::unordered_map<int, std::vector<SyntaxSpan>> lines;
  };
  std::unordered_map<uint64_t, Side> sides_;
  std::vector<std::optional<styling::Style>> styles_;
};

// The tree's lines as last drawn, all as wide as the widest, for the selection, first file and
// height they were drawn with.
struct TreeLines {
  int selected = -1, top = -1, height = -1;
  std::vector<std::string> lines;
  int width = 0;

  bool drawnFor(int sel, int first, int h) const { return selected == sel && top == first && height == h; }
  // Keeps the lines of `drawn`, padded to the widest.
  void keep(int sel, int first, int h, std::string_view drawn);
};

// What every drawing depends on besides the file; when it changes, everything is drawn again.
struct ViewerLook {
  int width = -1, height = -1, horizontalScroll = 0;
  bool words = false, syntax = false, tree = true;
  styling::Profile profile = styling::Profile::Ascii;
  theme::Theme theme;
  std::string leaveHelp;
  bool operator==(const ViewerLook&) const = default;
};

struct ViewerCaches {
  WordChangesCache words;
  SyntaxSpansCache syntax;
  ViewerLook look;
  // Rows of the diff panel as last drawn, by row index: scrolling by a line draws one row anew.
  std::unordered_map<int, std::string> drawn;
  // The help line and its height, which every frame's layout asks for.
  std::optional<std::string> help;
  int helpHeight = 0;
  TreeLines tree;

  // Drops every drawing made for another look; true when the look changed.
  bool checkLook(ViewerLook now);

  ViewerCaches() = default;
  ViewerCaches(const ViewerCaches&) {}
  ViewerCaches& operator=(const ViewerCaches&) {
    *this = ViewerCaches();
    return *this;
  }
  ViewerCaches(ViewerCaches&&) = default;
  ViewerCaches& operator=(ViewerCaches&&) = default;
};

}  // namespace tolva::tui

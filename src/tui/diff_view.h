// The two read-only diff viewers: side by side (a file tree beside two columns of old and new
// lines) and the pager (the diff as coloured text). Their parent creates them, forwards
// messages, draws them, and handles esc itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "term/commands.h"
#include "styling/profile.h"
#include "theme/theme.h"
#include "tui/diff_parse.h"
#include "tui/key_help.h"
#include "tui/shared.h"
#include "tui/syntax.h"
#include "tui/word_diff.h"
#include "widgets/viewport.h"

namespace tolva::tui {

// The title in a rounded box whose right edge is "├", then a rule to `width`.
std::string diffHeaderView(std::string_view title, int width);
// A rule, then the scroll position ("%3.f%%") in a rounded box whose left edge is "┤".
std::string diffFooterView(double scrollPercent, int width);

// One cell of the side-by-side diff: "%4d", the marker, a space and the content, cut or
// padded to `width` display cells, in the style of its kind and column.
std::string renderDiffLineForColumnWithStyle(DiffLineType type, std::string_view content, int number,
                                             const theme::Theme& theme, int width, bool left);
// The two-column text of every file of `diff` for `attr.Width`.
std::string renderSideBySideDiff(const ParsedDiff& diff, const SharedAttr& attr);

// What the side-by-side viewer shows besides the lines; w, a and s toggle them.
struct DiffViewOptions {
  bool Words = true;     // emphasise the changed words of an edited line
  bool Aligned = false;  // a deleted line and the added line that replaced it share a row
  bool Syntax = false;   // colour the code (terminals of 256 colours or more)
};

// The defaults from the configuration: "display_config.diff_view_config.aligned_rows" and
// "display_config.diff_view_config.syntax_colours" (both false unless set).
DiffViewOptions DiffViewOptionsFromConfig();

// The side-by-side viewer's keys. Leave belongs to the parent, which handles it; the viewer only
// names it in its help.
struct DiffViewKeyMap {
  widgets::KeyBinding Leave{{"esc", "ctrl+c"}, "esc", "back"};
  widgets::KeyBinding TreePanel{{"left", "h"}, "h", "focus the file tree"};
  widgets::KeyBinding DiffPanel{{"right", "l"}, "l", "focus the diff"};
  widgets::KeyBinding Up{{"up", "k"}, "↑", "previous file / line up"};
  widgets::KeyBinding Down{{"down", "j"}, "↓", "next file / line down"};
  widgets::KeyBinding ScrollLeft{{"shift+left", "H"}, "shift+h", "scroll the diff left"};
  widgets::KeyBinding ScrollRight{{"shift+right", "L"}, "shift+l", "scroll the diff right"};
  widgets::KeyBinding NextHunk{{"n"}, "n", "next hunk"};
  widgets::KeyBinding PrevHunk{{"p"}, "p", "previous hunk"};
  widgets::KeyBinding NextFile{{"]"}, "]", "next file, at top"};
  widgets::KeyBinding PrevFile{{"["}, "[", "previous file, at top"};
  widgets::KeyBinding PageUp{{"pgup", "b"}, "b", "page up"};
  widgets::KeyBinding PageDown{{"pgdown", "f", " "}, "f", "page down"};
  widgets::KeyBinding HalfPageUp{{"u", "ctrl+u"}, "u", "½ page up"};
  widgets::KeyBinding HalfPageDown{{"d", "ctrl+d"}, "d", "½ page down"};
  widgets::KeyBinding Top{{"home", "g"}, "g", "go to top"};
  widgets::KeyBinding Bottom{{"end", "G"}, "G", "go to bottom"};
  widgets::KeyBinding Words{{"w"}, "w", "changed words on/off"};
  widgets::KeyBinding Align{{"a"}, "a", "aligned rows on/off"};
  widgets::KeyBinding Syntax{{"s"}, "s", "syntax colours on/off"};
  widgets::KeyBinding Help{{"?"}, "?", "help"};

  std::vector<widgets::HelpGroup> FullHelp() const;
  // The help line's entries: "esc: back", "h/l: switch panel", "↑/↓: navigate", ...
  std::vector<widgets::HelpEntry> HelpEntries() const;
};

class sideBySideDiffView {
 public:
  sideBySideDiffView() = default;
  sideBySideDiffView(std::string title, std::string text, const SharedAttr& attr,
                     DiffViewOptions options = DiffViewOptionsFromConfig());

  term::Cmd Init() { return nullptr; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

  std::string renderFileTree() const;
  void updateContentForSelectedFile();
  std::string renderDiffWithHorizontalScroll() const;
  std::string headerView() const;
  std::string footerView() const;

  // The keys that leave the viewer, which its parent handles; the help names them first.
  void setLeaveKeys(widgets::KeyBinding leave) { keys_.Leave = std::move(leave); }
  const DiffViewKeyMap& keys() const { return keys_; }
  // The key help is open: every key is the panel's, the leaving ones too.
  bool helpOpen() const { return help_.open(); }

  int selectedFileIdx() const { return selectedFileIdx_; }
  int focusedPanel() const { return focusedPanel_; }
  int horizontalScroll() const { return horizontalScroll_; }
  int viewportWidth() const;
  int viewportHeight() const;
  int yOffset() const;
  int totalLines() const;
  double scrollPercent() const;
  const ParsedDiff& parsedDiff() const { return parsedDiff_; }
  const DiffViewOptions& options() const { return options_; }

  static constexpr int fileTreeWidth = 30;

 private:
  // One line of the diff panel, by position in parsedDiff_ (or in the text), so that copies
  // and moves of the viewer stay valid; only the lines in sight are ever drawn.
  struct Row {
    enum Kind : uint8_t { Title, Blank, HunkHeader, Line, Pair, Note, Text } kind = Blank;
    int32_t hunk = -1;
    // Line: the line and the line it is paired with in its run (-1: none). Pair: the left
    // (context or deleted) and right (added) line, -1 for a filler cell. Note: which of the
    // file's notes. Text: offset, length.
    int32_t a = -1, b = -1;
  };
  struct Size {
    int width = 0, height = 0;
  };
  Size screen() const;
  std::string helpView() const;
  int panelHeight(int helpLines) const;
  int treeTop() const;
  std::string renderRow(const Row& row) const;
  void checkLook() const;
  std::vector<std::string_view> diffLines() const;
  std::string panelsView() const;
  std::string renderLineCell(int hunk, int line, int partner, bool left) const;
  const std::optional<WordChanges>& wordChanges(int hunk, int deleted, int added) const;
  const std::vector<SyntaxSpan>* syntaxSpans(int hunk, int line, bool left) const;
  const styling::Style& syntaxStyle(SyntaxKind kind, const styling::Style& base, int baseId) const;
  bool syntaxOn() const;
  const DiffFile* selectedFile() const;
  void scrollTo(int offset);
  void selectFile(int index, bool toTop);
  void buildTextRows();

  std::shared_ptr<const std::string> content_;
  std::string title_;
  const SharedAttr* attr_ = nullptr;
  ParsedDiff parsedDiff_;
  DiffViewOptions options_;
  std::vector<Row> rows_;
  std::vector<int> hunkRows_;  // rows_ indices of the hunk headers
  DiffViewKeyMap keys_;
  keyHelpPanel help_;
  // The window's size from the last window-size message, used until the shared state changes.
  Size sized_, attrWhenSized_;
  int yOffset_ = 0;
  int selectedFileIdx_ = 0;
  int focusedPanel_ = 0;
  int horizontalScroll_ = 0;
  int treeTop_ = 0;
  // Work kept between frames for the selected file. It can always be done again, so a copy of
  // the viewer starts without it.
  struct Caches {
    // Changed words of the pairs drawn so far, by hunk and deleted line.
    std::unordered_map<uint64_t, std::optional<WordChanges>> words;
    // One side of one hunk as highlighted so far: a highlighter fed its lines in order up to
    // `next`, and the spans of the lines drawn.
    struct Side {
      std::unique_ptr<SyntaxHighlighter> highlighter;
      bool unknown = false;  // no language for the file
      int next = 0;
      std::unordered_map<int, std::vector<SyntaxSpan>> lines;
    };
    std::unordered_map<uint64_t, Side> syntax;
    std::vector<std::optional<styling::Style>> syntaxStyles;
    // What every drawing below depends on; when it changes, they are drawn again.
    struct Look {
      int width = -1, height = -1, horizontalScroll = 0;
      bool words = false, syntax = false;
      styling::Profile profile = styling::Profile::Ascii;
      theme::Theme theme;
      std::string leaveHelp;
      bool operator==(const Look&) const = default;
    };
    Look look;
    // Rows of the diff panel as last drawn, by index into rows_: scrolling by a line draws one
    // row anew.
    std::unordered_map<int, std::string> drawn;
    // The help line and its height, which every frame's layout asks for.
    std::optional<std::string> help;
    int helpHeight = 0;
    // The tree's lines as last drawn, all as wide as the widest, for the selection, first file
    // and height they were drawn with.
    struct Tree {
      int selected = -1, top = -1, height = -1;
      std::vector<std::string> lines;
      int width = 0;
    } tree;
    Caches() = default;
    Caches(const Caches&) {}
    Caches& operator=(const Caches&) {
      *this = Caches();
      return *this;
    }
    Caches(Caches&&) = default;
    Caches& operator=(Caches&&) = default;
  };
  mutable Caches caches_;
  const Caches::Tree& treeLines() const;
};

sideBySideDiffView NewSideBySideDiffView(std::string title, std::string text, const SharedAttr& attr);

class pagerView {
 public:
  pagerView() = default;
  pagerView(std::string title, std::string_view text, const SharedAttr& attr);

  term::Cmd Init() { return nullptr; }
  term::Cmd Update(const term::Msg& msg) { return viewport.Update(msg); }
  std::string View() const;
  std::string headerView() const;
  std::string footerView() const;

  std::string content;
  std::string title;
  const SharedAttr* sharedAttr = nullptr;
  widgets::Viewport viewport;
};

pagerView NewPagerView(std::string title, std::string_view text, const SharedAttr& attr);

}  // namespace tolva::tui

// The two read-only diff viewers: side by side (a file tree beside two columns of old and new
// lines) and the pager (the diff as coloured text). Their parent creates them, forwards
// messages, draws them, and handles esc itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/commands.h"
#include "tui/diff_parse.h"
#include "tui/shared.h"
#include "widgets/viewport.h"

namespace tolva::tui {

// The title in a rounded box whose right edge is "├", then a rule to `width`.
std::string diffHeaderView(std::string_view title, int width);
// A rule, then the scroll position ("%3.f%%") in a rounded box whose left edge is "┤".
std::string diffFooterView(double scrollPercent, int width);

// One cell of the side-by-side diff: "%4d", the marker, a space and the content, cut or
// padded to `width` bytes, in the style of its kind and column.
std::string renderDiffLineForColumnWithStyle(DiffLineType type, std::string_view content, int number,
                                             const theme::Theme& theme, int width, bool left);
// The two-column text of every file of `diff` for `attr.Width`.
std::string renderSideBySideDiff(const ParsedDiff& diff, const SharedAttr& attr);

class sideBySideDiffView {
 public:
  sideBySideDiffView() = default;
  sideBySideDiffView(std::string title, std::string text, const SharedAttr& attr);

  term::Cmd Init() { return nullptr; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

  std::string renderFileTree() const;
  void updateContentForSelectedFile();
  std::string renderDiffWithHorizontalScroll() const;
  std::string headerView() const;
  std::string footerView() const;

  int selectedFileIdx() const { return selectedFileIdx_; }
  int focusedPanel() const { return focusedPanel_; }
  int horizontalScroll() const { return horizontalScroll_; }
  int viewportWidth() const { return width_; }
  int viewportHeight() const { return height_; }
  int yOffset() const { return yOffset_; }
  int totalLines() const;
  double scrollPercent() const;
  const ParsedDiff& parsedDiff() const { return parsedDiff_; }

  static constexpr int fileTreeWidth = 30;

 private:
  // One line of the diff panel; only the lines in sight are ever drawn.
  struct Row {
    enum Kind { Title, Blank, HunkHeader, Line, Text } kind = Blank;
    const DiffFile* file = nullptr;
    const DiffHunk* hunk = nullptr;
    const DiffLine* line = nullptr;
    std::string_view text;
  };
  std::string renderRow(const Row& row) const;
  void scrollTo(int offset);
  void buildTextRows();

  std::string content_;
  std::string title_;
  const SharedAttr* attr_ = nullptr;
  ParsedDiff parsedDiff_;
  std::vector<Row> rows_;
  widgets::ViewportKeyMap keys_;
  int width_ = 0, height_ = 0, yOffset_ = 0;
  int selectedFileIdx_ = 0;
  int focusedPanel_ = 0;
  int horizontalScroll_ = 0;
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

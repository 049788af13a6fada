// The side-by-side viewer's state: the parsed patch, the selected file and its rows, the
// scroll position and the sizes they depend on, and Update, which moves them by key.
#include "tui/viewer/viewer.h"

#include <algorithm>

#include "base/log.h"
#include "term/key.h"
#include "tui/viewer/frames.h"

namespace tolva::tui {

sideBySideDiffView NewSideBySideDiffView(std::string title, std::string text, const SharedAttr& attr,
                                         DiffViewOptions options) {
  return sideBySideDiffView(std::move(title), std::move(text), attr, options);
}

sideBySideDiffView::sideBySideDiffView(std::string title, std::string text, const SharedAttr& attr,
                                       DiffViewOptions options)
    : content_(std::make_shared<const std::string>(std::move(text))),
      title_(std::move(title)),
      attr_(&attr),
      options_(options) {
  base::log::Debug("NewSideBySideDiffView", "content", *content_);
  parsedDiff_ = ParseUnifiedDiff(content_);
  sized_ = attrWhenSized_ = attrSize();
  if (!parsedDiff_.Files.empty()) {
    updateContentForSelectedFile();
  } else {
    rows_ = TextRows(*content_);
  }
}

const DiffFile* sideBySideDiffView::selectedFile() const {
  if (selectedFileIdx_ < 0 || selectedFileIdx_ >= static_cast<int>(parsedDiff_.Files.size())) return nullptr;
  return &parsedDiff_.Files[static_cast<size_t>(selectedFileIdx_)];
}

void sideBySideDiffView::updateContentForSelectedFile() {
  const DiffFile* f = selectedFile();
  if (!f) return;
  rows_ = FileRows(*f, options_.Aligned);
  caches_ = ViewerCaches();
  scrollTo(yOffset_);
}

// The viewer takes the whole window, not the usable width the other screens keep to.
sideBySideDiffView::Size sideBySideDiffView::attrSize() const {
  if (!attr_) return {};
  return {attr_->WindowWidth > 0 ? attr_->WindowWidth : attr_->Width, attr_->Height};
}

sideBySideDiffView::Size sideBySideDiffView::screen() const {
  Size now = attrSize();
  if (now.width != attrWhenSized_.width || now.height != attrWhenSized_.height) return now;
  return sized_;
}

// The Part's height while everything fits; less on short windows, so that the title, the
// panels, the scroll position and the help all stay on screen.
int sideBySideDiffView::panelHeight(int helpLines) const {
  int h = screen().height;
  int fits = h - kHeaderLines - kFooterLines - helpLines - 2;  // 2: the focused panel's border
  return std::max(0, std::min(PartViewportHeight(h), fits));
}

int sideBySideDiffView::viewportHeight() const {
  if (!attr_) return 0;
  helpView();
  return panelHeight(caches_.helpHeight);
}

int sideBySideDiffView::treeWidth() const {
  if (!attr_ || !treeShown_) return 0;
  int width = screen().width;
  if (width >= narrowWindow) return fileTreeWidth;
  int frame = attr_->Theme.DiffFileTreeStyle.GetHorizontalFrameSize();
  return std::clamp(width / 4 - frame, 0, fileTreeWidth);
}

// The tree takes its own padding and edge beside the focused panel's border out of the width.
int sideBySideDiffView::viewportWidth() const {
  if (!attr_) return 0;
  int tree = treeShown_ ? treeWidth() + attr_->Theme.DiffFileTreeStyle.GetHorizontalFrameSize() : 0;
  return std::max(0, screen().width - tree - 2);
}

int sideBySideDiffView::totalLines() const { return static_cast<int>(rows_.rows.size()); }

int sideBySideDiffView::yOffset() const {
  return std::clamp(yOffset_, 0, std::max(0, totalLines() - viewportHeight()));
}

void sideBySideDiffView::scrollTo(int offset) {
  int maxOffset = std::max(0, totalLines() - viewportHeight());
  yOffset_ = std::clamp(offset, 0, maxOffset);
}

double sideBySideDiffView::scrollPercent() const {
  int span = totalLines() - viewportHeight();
  if (span <= 0) return 1.0;
  return std::clamp(static_cast<double>(yOffset()) / span, 0.0, 1.0);
}

// The first file shown in the tree: where the last move left it, moved just enough to show the
// selected file at the current height.
int sideBySideDiffView::treeTop() const {
  int slots = std::max(1, viewportHeight() - 1);
  int files = static_cast<int>(parsedDiff_.Files.size());
  int top = std::clamp(treeTop_, selectedFileIdx_ - slots + 1, selectedFileIdx_);
  return std::clamp(top, 0, std::max(0, files - slots));
}

void sideBySideDiffView::selectFile(int index, bool toTop) {
  if (index < 0 || index >= static_cast<int>(parsedDiff_.Files.size()) || index == selectedFileIdx_) return;
  selectedFileIdx_ = index;
  if (toTop) yOffset_ = 0;
  updateContentForSelectedFile();
  treeTop_ = treeTop();
}

term::Cmd sideBySideDiffView::Update(const term::Msg& msg) {
  if (!attr_) return nullptr;
  if (const auto* size = msg.as<term::WindowSizeMsg>()) {
    sized_ = {size->Width, size->Height};
    attrWhenSized_ = attrSize();
    scrollTo(yOffset_);
    treeTop_ = treeTop();
    return nullptr;
  }
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) return nullptr;
  if (help_.open()) {
    help_.Update(*key);
    return nullptr;
  }
  const DiffViewKeyMap& k = keys_;
  const std::vector<int>& hunkRows = rows_.hunkRows;
  int height = viewportHeight();
  yOffset_ = yOffset();
  if (k.Help.Matches(*key)) {
    help_.show();
  } else if (k.TreePanel.Matches(*key)) {
    if (treeShown_) focusedPanel_ = 0;
  } else if (k.DiffPanel.Matches(*key)) {
    focusedPanel_ = 1;
  } else if (k.Up.Matches(*key)) {
    if (focusedPanel_ == 0) {
      selectFile(selectedFileIdx_ - 1, false);
    } else {
      scrollTo(yOffset_ - 1);
    }
  } else if (k.Down.Matches(*key)) {
    if (focusedPanel_ == 0) {
      selectFile(selectedFileIdx_ + 1, false);
    } else {
      scrollTo(yOffset_ + 1);
    }
  } else if (k.NextFile.Matches(*key)) {
    selectFile(selectedFileIdx_ + 1, true);
  } else if (k.PrevFile.Matches(*key)) {
    selectFile(selectedFileIdx_ - 1, true);
  } else if (k.NextHunk.Matches(*key)) {
    auto next = std::upper_bound(hunkRows.begin(), hunkRows.end(), yOffset_);
    if (next != hunkRows.end()) scrollTo(*next);
  } else if (k.PrevHunk.Matches(*key)) {
    auto next = std::lower_bound(hunkRows.begin(), hunkRows.end(), yOffset_);
    if (next != hunkRows.begin()) scrollTo(*std::prev(next));
  } else if (k.Words.Matches(*key)) {
    options_.Words = !options_.Words;
  } else if (k.Align.Matches(*key)) {
    options_.Aligned = !options_.Aligned;
    if (selectedFile()) updateContentForSelectedFile();
  } else if (k.Syntax.Matches(*key)) {
    options_.Syntax = !options_.Syntax;
  } else if (k.Tree.Matches(*key)) {
    // A hidden tree cannot hold the focus: the diff panel takes it.
    treeShown_ = !treeShown_;
    if (!treeShown_) focusedPanel_ = 1;
  } else if (k.ScrollLeft.Matches(*key)) {
    // Sideways only moves the diff: with the tree in focus these keys do nothing.
    if (focusedPanel_ == 1) horizontalScroll_ = std::max(0, horizontalScroll_ - 5);
  } else if (k.ScrollRight.Matches(*key)) {
    if (focusedPanel_ == 1) horizontalScroll_ += 5;
  } else if (k.PageUp.Matches(*key)) {
    scrollTo(yOffset_ - height);
  } else if (k.PageDown.Matches(*key)) {
    scrollTo(yOffset_ + height);
  } else if (k.HalfPageUp.Matches(*key)) {
    scrollTo(yOffset_ - height / 2);
  } else if (k.HalfPageDown.Matches(*key)) {
    scrollTo(yOffset_ + height / 2);
  } else if (k.Top.Matches(*key)) {
    scrollTo(0);
  } else if (k.Bottom.Matches(*key)) {
    scrollTo(totalLines());
  }
  return nullptr;
}

}  // namespace tolva::tui

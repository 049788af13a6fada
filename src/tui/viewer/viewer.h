// The side-by-side viewer: a file tree beside two columns of old and new lines. Its parent
// creates it with the options it read, forwards messages, draws it, and handles leaving
// itself. The state and Update are in viewer.cpp, the drawing in viewer_view.cpp; the keys
// are in keys.h, the rows in rows.h, the cells and frames in cells.h and frames.h, what a file
// is called in names.h, the work kept between frames in caches.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "term/commands.h"
#include "tui/key_help.h"
#include "tui/shared.h"
#include "tui/viewer/caches.h"
#include "tui/viewer/diff_parse.h"
#include "tui/viewer/keys.h"
#include "tui/viewer/rows.h"

namespace tolva::tui {

// What the side-by-side viewer shows besides the lines; w, a and s toggle them.
struct DiffViewOptions {
  bool Words = true;     // emphasise the changed words of an edited line
  bool Aligned = false;  // a deleted line and the added line that replaced it share a row
  bool Syntax = false;   // colour the code (terminals of 256 colours or more)
};

class sideBySideDiffView {
 public:
  sideBySideDiffView() = default;
  sideBySideDiffView(std::string title, std::string text, const SharedAttr& attr, DiffViewOptions options = {});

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
  // The tree's width inside its padding and edge: fileTreeWidth on wide windows, at most a
  // quarter of narrower ones with its padding and edge; 0 while t hides it.
  int treeWidth() const;
  bool treeShown() const { return treeShown_; }
  int viewportWidth() const;
  int viewportHeight() const;
  int yOffset() const;
  int totalLines() const;
  double scrollPercent() const;
  const ParsedDiff& parsedDiff() const { return parsedDiff_; }
  const DiffViewOptions& options() const { return options_; }
  // The diff panel's rows for the selected file (or the text).
  const std::vector<DiffRow>& rows() const { return rows_.rows; }

  static constexpr int fileTreeWidth = 30;
  // Windows narrower than this give the tree at most a quarter of their width.
  static constexpr int narrowWindow = 120;

 private:
  struct Size {
    int width = 0, height = 0;
  };
  Size screen() const;
  std::string helpView() const;
  int panelHeight(int helpLines) const;
  int treeTop() const;
  std::string renderRow(const DiffRow& row) const;
  void checkLook() const;
  std::vector<std::string_view> diffLines() const;
  std::string panelsView() const;
  std::string renderLineCell(int hunk, int line, int partner, bool left) const;
  bool syntaxOn() const;
  const DiffFile* selectedFile() const;
  void scrollTo(int offset);
  void selectFile(int index, bool toTop);
  const TreeLines& treeLines() const;

  std::shared_ptr<const std::string> content_;
  std::string title_;
  const SharedAttr* attr_ = nullptr;
  ParsedDiff parsedDiff_;
  DiffViewOptions options_;
  DiffRows rows_;
  DiffViewKeyMap keys_;
  keyHelpPanel help_;
  // The window's size from the last window-size message, used until the shared state changes.
  Size sized_, attrWhenSized_;
  // The whole window as the shared state tells it: the terminal's width where it is known.
  Size attrSize() const;
  int yOffset_ = 0;
  int selectedFileIdx_ = 0;
  int focusedPanel_ = 0;
  int horizontalScroll_ = 0;
  int treeTop_ = 0;
  bool treeShown_ = true;
  mutable ViewerCaches caches_;
};

sideBySideDiffView NewSideBySideDiffView(std::string title, std::string text, const SharedAttr& attr,
                                         DiffViewOptions options = {});

}  // namespace tolva::tui

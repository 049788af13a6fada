// Viewport: a window of a given size onto a longer text, scrolled by lines and pages with the
// keys pagers use (up/down or k/j, pgup/pgdown, b/f and space, u/d or ctrl+u/ctrl+d for half
// pages, home/end or g/G), and sideways over lines wider than the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "styling/style.h"
#include "term/commands.h"
#include "widgets/key_binding.h"

namespace tolva::widgets {

struct ViewportKeyMap {
  KeyBinding Up{{"up", "k"}, "↑/k", "up"};
  KeyBinding Down{{"down", "j"}, "↓/j", "down"};
  KeyBinding PageUp{{"pgup", "b"}, "b/pgup", "page up"};
  KeyBinding PageDown{{"pgdown", "f", " "}, "f/pgdn", "page down"};
  KeyBinding HalfPageUp{{"u", "ctrl+u"}, "u", "½ page up"};
  KeyBinding HalfPageDown{{"d", "ctrl+d"}, "d", "½ page down"};
  KeyBinding Top{{"home", "g"}, "g/home", "go to top"};
  KeyBinding Bottom{{"end", "G"}, "G/end", "go to bottom"};
  // Sideways by HorizontalStep columns; nothing while the step is 0.
  KeyBinding Left{{"left"}, "←", "scroll left"};
  KeyBinding Right{{"right"}, "→", "scroll right"};
};

class Viewport {
 public:
  Viewport(int width = 0, int height = 0);

  ViewportKeyMap KeyMap;
  // Drawn around the visible lines; its frame is taken out of the width and height.
  styling::Style Style;
  // Columns the left and right keys scroll; 0 leaves those keys alone.
  int HorizontalStep = 0;

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int width) {
    width_ = width < 0 ? 0 : width;
    SetXOffset(xOffset_);
  }
  // Keeps the offset where it is unless it now lies past the end.
  void SetHeight(int height);
  // Replaces the text; the offset is kept, or moved to the end when it lies past the new end.
  // Colours stay; other escape sequences and control characters are dropped, tabs become four
  // spaces.
  void SetContent(std::string_view content);
  const std::vector<std::string>& Lines() const { return lines_; }

  int YOffset() const { return yOffset_; }
  // Clamped to 0..the last offset that still fills the window.
  void SetYOffset(int offset);
  int TotalLineCount() const { return static_cast<int>(lines_.size()); }
  int VisibleLineCount() const;
  bool AtTop() const { return yOffset_ <= 0; }
  bool AtBottom() const { return yOffset_ >= MaxYOffset(); }
  bool PastBottom() const { return yOffset_ > MaxYOffset(); }
  // How far down the view is, 0 to 1; 1 when everything fits.
  double ScrollPercent() const;

  void LineUp(int n = 1) { SetYOffset(yOffset_ - n); }
  void LineDown(int n = 1) { SetYOffset(yOffset_ + n); }
  void PageUp() { LineUp(ContentHeight()); }
  void PageDown() { LineDown(ContentHeight()); }
  void HalfPageUp() { LineUp(ContentHeight() / 2); }
  void HalfPageDown() { LineDown(ContentHeight() / 2); }
  void GotoTop() { SetYOffset(0); }
  void GotoBottom() { SetYOffset(MaxYOffset()); }

  // First column shown; clamped to 0..the last offset that still shows the widest line's end.
  int XOffset() const { return xOffset_; }
  void SetXOffset(int offset);
  void ScrollLeft(int n) { SetXOffset(xOffset_ - n); }
  void ScrollRight(int n) { SetXOffset(xOffset_ + n); }

  // Scrolls on the keys of KeyMap; other messages change nothing. Never returns a command.
  term::Cmd Update(const term::Msg& msg);
  // The visible lines, each cut or filled to the width (when set), filled to the height.
  std::string View() const;

 private:
  int ContentHeight() const;
  int ContentWidth() const;
  int MaxYOffset() const;
  int MaxXOffset() const;

  int width_ = 0, height_ = 0;
  int yOffset_ = 0, xOffset_ = 0;
  int longestLine_ = 0;  // cells
  std::vector<std::string> lines_;
};

}  // namespace tolva::widgets

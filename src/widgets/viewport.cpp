/*
 * Shows a window onto a list of lines and moves it with the keys. SetContent cleans and measures
 * the text, the offset setters clamp to what that text and the window allow, and View cuts out the
 * visible part. Scrolling goes through those setters, so the limits live in one place. Width and
 * height include the style's frame, which is subtracted wherever lines are counted or cut.
 */
#include "widgets/viewport.h"

#include <algorithm>

#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "term/key.h"

namespace tolva::widgets {

Viewport::Viewport(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {}

int Viewport::ContentHeight() const { return std::max(height_ - Style.GetVerticalFrameSize(), 0); }
int Viewport::ContentWidth() const { return std::max(width_ - Style.GetHorizontalFrameSize(), 0); }
// With 100 lines and 20 visible the last offset is 80; text shorter than the window gives 0, so it
// cannot scroll.
int Viewport::MaxYOffset() const { return std::max(TotalLineCount() - ContentHeight(), 0); }
int Viewport::MaxXOffset() const { return std::max(longestLine_ - ContentWidth(), 0); }

void Viewport::SetHeight(int height) {
  height_ = std::max(height, 0);
  // A taller window lowers the last offset: growing from 20 to 30 rows over 100 lines moves an
  // offset of 80 to 70.
  if (PastBottom()) GotoBottom();
}

void Viewport::SetContent(std::string_view content) {
  // Colours are kept; anything that could move the cursor would tear the frame apart, and a
  // tab has no width of its own to lay out.
  std::string clean = styling::Sanitize(content);
  // Tabs are replaced before the lines are measured, so longestLine_ counts the spaces that are
  // drawn.
  for (size_t pos = clean.find('\t'); pos != std::string::npos; pos = clean.find('\t', pos)) clean.replace(pos, 1, "    ");
  lines_.clear();
  longestLine_ = 0;
  for (std::string_view line : styling::SplitLines(clean)) {
    lines_.emplace_back(line);
    longestLine_ = std::max(longestLine_, styling::StringWidth(line));
  }
  if (PastBottom()) GotoBottom();
  // Has to follow the loop, because the limit depends on the new longest line.
  SetXOffset(xOffset_);
}

void Viewport::SetYOffset(int offset) { yOffset_ = std::clamp(offset, 0, MaxYOffset()); }
void Viewport::SetXOffset(int offset) { xOffset_ = std::clamp(offset, 0, MaxXOffset()); }

int Viewport::VisibleLineCount() const { return std::min(ContentHeight(), TotalLineCount() - yOffset_); }

double Viewport::ScrollPercent() const {
  int span = TotalLineCount() - ContentHeight();
  // Returning early when everything fits also avoids dividing by zero.
  if (span <= 0) return 1.0;
  return std::clamp(static_cast<double>(yOffset_) / span, 0.0, 1.0);
}

term::Cmd Viewport::Update(const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) return nullptr;
  // The first matching binding wins. Left and right are tested only with a positive step.
  if (KeyMap.Up.Matches(*key)) LineUp();
  else if (KeyMap.Down.Matches(*key)) LineDown();
  else if (KeyMap.PageUp.Matches(*key)) PageUp();
  else if (KeyMap.PageDown.Matches(*key)) PageDown();
  else if (KeyMap.HalfPageUp.Matches(*key)) HalfPageUp();
  else if (KeyMap.HalfPageDown.Matches(*key)) HalfPageDown();
  else if (KeyMap.Top.Matches(*key)) GotoTop();
  else if (KeyMap.Bottom.Matches(*key)) GotoBottom();
  else if (HorizontalStep > 0 && KeyMap.Left.Matches(*key)) ScrollLeft(HorizontalStep);
  else if (HorizontalStep > 0 && KeyMap.Right.Matches(*key)) ScrollRight(HorizontalStep);
  return nullptr;
}

std::string Viewport::View() const {
  int height = ContentHeight();
  int width = ContentWidth();
  std::string out;
  for (int i = 0; i < height; ++i) {
    if (i > 0) out += '\n';
    int index = yOffset_ + i;
    std::string_view line = index < TotalLineCount() ? std::string_view(lines_[static_cast<size_t>(index)]) : "";
    // A width of 0 means none was set, so lines are neither cut nor filled.
    if (width_ <= 0) {
      out += line;
      continue;
    }
    std::string cut = xOffset_ > 0 || styling::StringWidth(line) > width ? styling::Cut(line, xOffset_, xOffset_ + width)
                                                                         : std::string(line);
    // Measured after cutting, since a line scrolled sideways may end inside the window and need
    // filling. Rows past the end of the text are filled the same way.
    int cells = styling::StringWidth(cut);
    out += cut;
    if (cells < width) out.append(static_cast<size_t>(width - cells), ' ');
  }
  if (Style == styling::Style()) return out;
  return Style.Render(out);
}

}  // namespace tolva::widgets

// FrameWriter: turns the frame on screen into the next one with as few bytes as it can. Only
// lines that changed are rewritten; lines printed above the live area (inline mode) scroll
// up into the terminal's history. It writes nothing itself: Render appends the bytes to send.
//
// Between frames the cursor rests at column 0 of the live area's last line (inline) or
// anywhere (alternate screen, which is addressed absolutely).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolva::term {

// Every frame Render writes is wrapped in these (DEC private mode 2026, synchronized output).
inline constexpr std::string_view kBeginFrame = "\x1b[?2026h";
inline constexpr std::string_view kEndFrame = "\x1b[?2026l";

class FrameWriter {
 public:
  // Lines are cut to `width` cells and frames to their last `height` lines; 0 means unknown.
  // In the alternate screen, a line that is one unbroken address (the sign-in address) flows
  // onto the rows below instead, when the frame still fits: cut, or broken by hand, it could
  // not be copied whole. A new size redraws everything.
  void Resize(int width, int height);
  // Switches to the alternate screen (empty, cursor home) or back to the inline area, which
  // is then redrawn; returns the bytes that make the switch.
  std::string EnterAltScreen();
  std::string ExitAltScreen();
  bool altScreen() const { return alt_; }
  // The next Render clears the screen first and draws from its top-left corner. Asked for in
  // the alternate screen, the inline screen is cleared too, once it is back: what was drawn
  // there before a resize no longer lines up with the frame.
  void ClearScreen() {
    clear_ = true;
    if (alt_) clearInline_ = true;
  }
  // The next Render redraws every line.
  void Invalidate() { repaint_ = true; }
  // Lines of the frame on screen (after cuts).
  int renderedLines() const { return current().rendered; }

  // Appends to `out` the bytes that print `above` (inline mode only) and show `view`, as one
  // synchronized frame; nothing when nothing changed.
  void Render(std::string_view view, const std::vector<std::string>& above, std::string& out);

 private:
  struct Shown {
    std::vector<std::string> lines;  // as given, before cuts, to compare with the next frame
    int rendered = 0;
    bool flowed = false;  // some line took more than one row (alternate screen only)
  };
  std::vector<int> FlowingRows(const std::vector<std::string_view>& lines) const;
  void RenderFlowing(const std::vector<std::string_view>& lines, const std::vector<int>& rows, std::string& out);
  Shown& current() { return alt_ ? altShown_ : inlineShown_; }
  const Shown& current() const { return alt_ ? altShown_ : inlineShown_; }
  void MoveDown(int from, int to, int existing, std::string& out) const;
  void WriteLine(std::string_view line, std::string& out) const;

  Shown inlineShown_, altShown_;
  bool alt_ = false;
  bool repaint_ = false;
  bool clear_ = false;
  bool clearInline_ = false;  // clear the inline screen when the alternate one is left
  int width_ = 0, height_ = 0;
};

}  // namespace tolva::term

// Style::Render: the drawing order is documented in style.h and kept here step by step.
#include <algorithm>
#include <cmath>
#include <vector>

#include "styling/ansi.h"
#include "styling/profile.h"
#include "styling/style.h"
#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::styling {

// Draws one text for one style. Each step of Render rewrites lines_ in place and depends on the
// shape the step before left it in, so the order matters. Lines are appended to lines_ and never
// cleared, so an instance serves a single Render call.
class StyleRenderer {
 public:
  StyleRenderer(const Style& style, Profile profile) : s_(style), profile_(profile) {
    if (s_.IsSet(Style::Prop::Background)) {
      // Stays empty when the profile shows no colour, and Whitespace then emits bare spaces
      // without sequences.
      std::string bg = s_.bg_.Sequence(profile, true);
      if (!bg.empty()) wsOpen_ = "\x1b[" + bg + "m";
    }
  }

  std::string Render(std::string_view text) {
    if (Plain(text)) {
      lines_.emplace_back(text);
      StyleLines();
      return std::move(lines_.front());
    }
    bool inlined = s_.Flag(Style::Prop::Inline);
    // Tabs must be spaces before wrapping, so that the wrap sees the cells they will take.
    std::string str = Normalize(text, inlined);
    int hpad = inlined ? 0 : s_.GetHorizontalPadding();
    // With Width(20) and Padding(0, 1) the text wraps at 18 and the padding brings it back to 20.
    // When the padding uses up the whole width there is no room to wrap to, and the step is
    // skipped.
    if (!inlined && s_.IsSet(Style::Prop::Width) && s_.width_ - hpad > 0) str = WordWrap(str, s_.width_ - hpad);
    SplitLines(str);
    // Runs before any padding or fill is added, so underline or reverse covers the text only;
    // blank cells get just the background.
    StyleLines();
    if (!inlined) Pad();
    // Must come before AlignHorizontal, which fills the empty lines added here to the block's
    // width.
    FillHeight();
    AlignHorizontal();
    if (!inlined) {
      DrawBorder();
      AddMargins();
    }
    if (s_.IsSet(Style::Prop::MaxWidth))
      for (auto& line : lines_) line = Truncate(line, s_.maxWidth_);
    // At least one line is kept, even for MaxHeight(0).
    if (s_.IsSet(Style::Prop::MaxHeight) && static_cast<int>(lines_.size()) > s_.maxHeight_)
      lines_.resize(static_cast<size_t>(std::max(1, s_.maxHeight_)));
    return Join();
  }

 private:
  // One line with nothing to lay out: only the text attributes apply.
  bool Plain(std::string_view text) const {
    using P = Style::Prop;
    // Attributes left out of this list change nothing on a single line without these: alignment
    // needs a width or height, and border sides and colours need a border kind.
    for (P p : {P::Width, P::Height, P::MaxWidth, P::MaxHeight, P::PaddingTop, P::PaddingRight, P::PaddingBottom,
                P::PaddingLeft, P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft, P::BorderStyle})
      if (s_.IsSet(p)) return false;
    return text.find_first_of("\n\r\t") == std::string_view::npos;
  }

  std::string Normalize(std::string_view text, bool inlined) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
      // Dropping '\r' turns "\r\n" into a plain '\n'.
      if (c == '\r' || (inlined && c == '\n')) continue;
      // A tab becomes a fixed number of spaces, not a jump to the next tab stop. At 0 it vanishes;
      // a negative width falls through and copies it.
      if (c == '\t' && s_.tabWidth_ >= 0) {
        out.append(static_cast<size_t>(s_.tabWidth_), ' ');
        continue;
      }
      out.push_back(c);
    }
    return out;
  }

  void SplitLines(std::string_view str) {
    size_t start = 0;
    while (true) {
      size_t nl = str.find('\n', start);
      // Adds at least one line, even for empty text, so later steps can count on lines_ not being
      // empty.
      lines_.emplace_back(str.substr(start, nl == std::string_view::npos ? nl : nl - start));
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }

  // Blank cells drawn in the background colour, so padding and fill look like part of the block.
  std::string Whitespace(int n) const {
    // Callers pass 0 for a side without cells; returning early avoids a colour sequence around
    // nothing.
    if (n <= 0) return {};
    if (wsOpen_.empty()) return std::string(static_cast<size_t>(n), ' ');
    std::string out = wsOpen_;
    out.append(static_cast<size_t>(n), ' ');
    out.append(kReset);
    return out;
  }

  void StyleLines() {
    std::string params = s_.TextSgr(profile_);
    if (params.empty()) return;
    std::string open = "\x1b[" + params + "m";
    for (auto& line : lines_) {
      // Empty lines stay free of sequences; they are filled later, with the background only.
      if (line.empty()) continue;
      std::string out;
      out.reserve(line.size() + 2 * open.size() + kReset.size());
      out.append(open);
      // A reset inside (text styled before) would end this style too early: open it again.
      for (size_t i = 0; i < line.size();) {
        size_t n = EscapeLength(line, i);
        // No escape sequence starts here, so one byte is copied; multi-byte characters pass
        // through byte by byte unchanged.
        if (n == 0) {
          out.push_back(line[i++]);
          continue;
        }
        std::string_view seq = std::string_view(line).substr(i, n);
        out.append(seq);
        // A reset at the very end of the line needs no reopening, as the closing reset follows at
        // once.
        if (IsSgrReset(seq) && i + n < line.size()) out.append(open);
        i += n;
      }
      out.append(kReset);
      line = std::move(out);
    }
  }

  void Pad() {
    auto [top, right, bottom, left] = s_.padding_;
    if (left > 0 || right > 0) {
      std::string l = Whitespace(left), r = Whitespace(right);
      for (auto& line : lines_) line = l + line + r;
    }
    // Added after the side padding and left empty: AlignHorizontal widens them to the full block.
    lines_.insert(lines_.begin(), static_cast<size_t>(top), std::string());
    lines_.insert(lines_.end(), static_cast<size_t>(bottom), std::string());
  }

  void FillHeight() {
    int missing = s_.height_ - static_cast<int>(lines_.size());
    if (missing <= 0) return;
    // The 0.01 makes halves round towards the top: 3 missing lines at Center give 1.49, so 1 above
    // and 2 below. An unset height is 0 and has already returned.
    int above = static_cast<int>(std::lround(missing * s_.alignV_ - 0.01));
    above = std::clamp(above, 0, missing);
    lines_.insert(lines_.begin(), static_cast<size_t>(above), std::string());
    lines_.insert(lines_.end(), static_cast<size_t>(missing - above), std::string());
  }

  void AlignHorizontal() {
    if (lines_.size() <= 1 && !s_.IsSet(Style::Prop::Width)) return;
    std::vector<int> widths;
    widths.reserve(lines_.size());
    int target = s_.IsSet(Style::Prop::Width) ? s_.width_ : 0;
    for (const auto& line : lines_) {
      widths.push_back(StringWidth(line));
      // A line longer than the set width widens the whole block, so all lines still end in the
      // same column.
      target = std::max(target, widths.back());
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
      int gap = target - widths[i];
      if (gap <= 0) continue;
      // Truncates, so the odd cell goes to the right: a gap of 5 at Center gives 2 and 3.
      int left = static_cast<int>(gap * s_.alignH_);
      lines_[i] = Whitespace(left) + lines_[i] + Whitespace(gap - left);
    }
  }

  std::string Paint(std::string_view piece) const {
    std::string params;
    if (s_.IsSet(Style::Prop::BorderForeground)) params = s_.borderFg_.Sequence(profile_, false);
    if (s_.IsSet(Style::Prop::BorderBackground)) {
      std::string bg = s_.borderBg_.Sequence(profile_, true);
      if (!bg.empty()) params += (params.empty() ? "" : ";") + bg;
    }
    if (params.empty() || piece.empty()) return std::string(piece);
    return "\x1b[" + params + "m" + std::string(piece) + std::string(kReset);
  }

  // `edge` repeated (cycling through its characters) over `width` cells.
  static std::string Repeat(std::string_view edge, int width) {
    std::string out;
    if (edge.empty()) edge = " ";
    int used = 0;
    // Without this, an edge of zero width would never advance used and the loop would not end.
    if (StringWidth(edge) == 0) edge = " ";  // nothing visible to repeat
    while (used < width) {
      for (size_t i = 0; i < edge.size() && used < width;) {
        Grapheme g = NextGrapheme(edge, i);
        if (g.width == 0 || used + g.width > width) {
          // A wide character that no longer fits is replaced by spaces: a 2-cell edge over 5 cells
          // gives two copies and one space.
          if (used + g.width > width) return out.append(static_cast<size_t>(width - used), ' ');
          i += g.size;
          continue;
        }
        out.append(edge.substr(i, g.size));
        used += g.width;
        i += g.size;
      }
    }
    return out;
  }

  void DrawBorder() {
    auto [top, right, bottom, left] = s_.DrawnBorderSides();
    if (!top && !right && !bottom && !left) return;
    Border b = s_.border_;
    int width = 0;
    // Measured before the edges are added; this is the inner width that the top and bottom rows
    // repeat their edge over.
    for (const auto& line : lines_) width = std::max(width, StringWidth(line));
    if (left) {
      std::string edge = Paint(b.left);
      for (auto& line : lines_) line = edge + line;
    }
    if (right) {
      std::string edge = Paint(b.right);
      // The line already holds its left edge, so that width is added back: inner width 10, text of
      // 6 and a 1-cell edge give 10 - 7 + 1 = 4 spaces.
      for (auto& line : lines_) line += std::string(static_cast<size_t>(std::max(0, width - StringWidth(line) + (left ? StringWidth(b.left) : 0))), ' ') + edge;
    }
    auto horizontal = [&](const std::string& l, const std::string& mid, const std::string& r) {
      // A corner appears only beside a drawn side, and an empty one becomes a space to keep the
      // row aligned.
      std::string corners_left = left ? (l.empty() ? " " : l) : "";
      std::string corners_right = right ? (r.empty() ? " " : r) : "";
      return Paint(corners_left + Repeat(mid, width) + corners_right);
    };
    if (top) lines_.insert(lines_.begin(), horizontal(b.topLeft, b.top, b.topRight));
    if (bottom) lines_.push_back(horizontal(b.bottomLeft, b.bottom, b.bottomRight));
  }

  void AddMargins() {
    auto [top, right, bottom, left] = s_.margin_;
    if (left > 0 || right > 0) {
      int width = 0;
      for (const auto& line : lines_) width = std::max(width, StringWidth(line));
      std::string l(static_cast<size_t>(left), ' ');
      for (auto& line : lines_) {
        // Lines are evened out only when there is a right margin: width 10, a line of 8 and a
        // margin of 2 give 4 spaces. A left margin alone adds no trailing spaces. Margins are
        // never coloured.
        int fill = right > 0 ? width - StringWidth(line) + right : 0;
        line = l + line + std::string(static_cast<size_t>(fill), ' ');
      }
    }
    lines_.insert(lines_.begin(), static_cast<size_t>(top), std::string());
    lines_.insert(lines_.end(), static_cast<size_t>(bottom), std::string());
  }

  std::string Join() const {
    // Starts from the line count to leave room for the line breaks.
    size_t total = lines_.size();
    for (const auto& line : lines_) total += line.size();
    std::string out;
    out.reserve(total);
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i) out.push_back('\n');
      out.append(lines_[i]);
    }
    return out;
  }

  // A reference, so the style must outlive the renderer.
  const Style& s_;
  Profile profile_;
  std::string wsOpen_;
  std::vector<std::string> lines_;
};

std::string Style::TextSgr(Profile profile) const {
  // Returns before any attribute is added, so this profile drops bold and underline as well as
  // colours.
  if (profile == Profile::Ascii) return {};
  std::string params;
  auto add = [&](std::string_view p) {
    if (p.empty()) return;
    if (!params.empty()) params.push_back(';');
    params.append(p);
  };
  // Attributes that are off add no parameter. Bold with a true-colour foreground gives, for
  // example, "1;38;2;251;252;212".
  if (Flag(Prop::Bold)) add("1");
  if (Flag(Prop::Faint)) add("2");
  if (Flag(Prop::Italic)) add("3");
  if (Flag(Prop::Underline)) add("4");
  if (Flag(Prop::Reverse)) add("7");
  if (Flag(Prop::Strikethrough)) add("9");
  if (IsSet(Prop::Foreground)) add(fg_.Sequence(profile, false));
  if (IsSet(Prop::Background)) add(bg_.Sequence(profile, true));
  return params;
}

std::string Style::Render(std::string_view text) const { return Render(text, DefaultProfile()); }

std::string Style::Render(std::string_view text, Profile profile) const {
  // A fresh renderer for each call, so no lines carry over from one text to the next.
  return StyleRenderer(*this, profile).Render(text);
}

}  // namespace tolva::styling

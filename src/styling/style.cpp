/*
 * Builds styles by copying: a setter starts from With, which copies the style and marks the
 * attribute in set_, then stores the value in that copy. On/off attributes and border sides have
 * no field of their own and go through SetFlag into flags_. The marks let Inherit and the renderer
 * tell an attribute never given from one given its default value, so a value stored without its
 * mark would not be inherited. Unset takes back both mark and value.
 */
#include "styling/style.h"

#include <algorithm>

#include "styling/width.h"

namespace tolva::styling {

// Touches two masks: With marks the attribute as set, and flags_ holds its value. Bold(false)
// therefore leaves the bit set in set_ and clear in flags_, which is how an explicit "off" differs
// from "never set". Prop values serve as bit numbers and must stay below 32.
Style Style::SetFlag(Prop prop, bool on) const {
  Style s = With(prop);
  uint32_t bit = 1u << static_cast<int>(prop);
  s.flags_ = on ? (s.flags_ | bit) : (s.flags_ & ~bit);
  return s;
}

Style Style::Foreground(Color c) const {
  Style s = With(Prop::Foreground);
  s.fg_ = c;
  return s;
}

Style Style::Background(Color c) const {
  Style s = With(Prop::Background);
  s.bg_ = c;
  return s;
}

Style Style::Bold(bool on) const { return SetFlag(Prop::Bold, on); }
Style Style::Italic(bool on) const { return SetFlag(Prop::Italic, on); }
Style Style::Faint(bool on) const { return SetFlag(Prop::Faint, on); }
Style Style::Underline(bool on) const { return SetFlag(Prop::Underline, on); }
Style Style::Reverse(bool on) const { return SetFlag(Prop::Reverse, on); }
Style Style::Strikethrough(bool on) const { return SetFlag(Prop::Strikethrough, on); }

Style Style::Width(int cells) const {
  Style s = With(Prop::Width);
  // Negative sizes become 0, but the attribute still counts as set.
  s.width_ = std::max(0, cells);
  return s;
}

Style Style::Height(int lines) const {
  Style s = With(Prop::Height);
  s.height_ = std::max(0, lines);
  return s;
}

Style Style::MaxWidth(int cells) const {
  Style s = With(Prop::MaxWidth);
  s.maxWidth_ = std::max(0, cells);
  return s;
}

Style Style::MaxHeight(int lines) const {
  Style s = With(Prop::MaxHeight);
  s.maxHeight_ = std::max(0, lines);
  return s;
}

Style Style::Inline(bool on) const { return SetFlag(Prop::Inline, on); }

Style Style::Align(Position horizontal) const {
  Style s = With(Prop::AlignHorizontal);
  // Clamped here because the renderer multiplies the free cells by this factor; a value above 1
  // would give more cells on the left than there are.
  s.alignH_ = std::clamp(horizontal, 0.0, 1.0);
  return s;
}

Style Style::AlignVertical(Position vertical) const {
  Style s = With(Prop::AlignVertical);
  s.alignV_ = std::clamp(vertical, 0.0, 1.0);
  return s;
}

Style Style::TabWidth(int cells) const {
  Style s = With(Prop::TabWidth);
  // Not clamped like the other sizes: a negative value has its own meaning, keeping tabs as they
  // are.
  s.tabWidth_ = cells;
  return s;
}

Style Style::Padding(int top, int right, int bottom, int left) const {
  // All four sides are marked even when their value is 0. The array order is top, right, bottom,
  // left, so PaddingRight writes index 1 and PaddingLeft index 3.
  Style s = With(Prop::PaddingTop).With(Prop::PaddingRight).With(Prop::PaddingBottom).With(Prop::PaddingLeft);
  s.padding_ = {std::max(0, top), std::max(0, right), std::max(0, bottom), std::max(0, left)};
  return s;
}

Style Style::PaddingLeft(int n) const {
  Style s = With(Prop::PaddingLeft);
  s.padding_[3] = std::max(0, n);
  return s;
}

Style Style::PaddingRight(int n) const {
  Style s = With(Prop::PaddingRight);
  s.padding_[1] = std::max(0, n);
  return s;
}

Style Style::Margin(int top, int right, int bottom, int left) const {
  Style s = With(Prop::MarginTop).With(Prop::MarginRight).With(Prop::MarginBottom).With(Prop::MarginLeft);
  s.margin_ = {std::max(0, top), std::max(0, right), std::max(0, bottom), std::max(0, left)};
  return s;
}

Style Style::Border(const styling::Border& border) const {
  Style s = With(Prop::BorderStyle);
  s.border_ = border;
  return s;
}

Style Style::Border(const styling::Border& border, bool top, bool right, bool bottom, bool left) const {
  // Sets every side explicitly, on or off, so the rule that draws all four by default no longer
  // applies; four times false draws no border.
  return Border(border).BorderTop(top).BorderRight(right).BorderBottom(bottom).BorderLeft(left);
}

Style Style::BorderTop(bool on) const { return SetFlag(Prop::BorderTop, on); }
Style Style::BorderRight(bool on) const { return SetFlag(Prop::BorderRight, on); }
Style Style::BorderBottom(bool on) const { return SetFlag(Prop::BorderBottom, on); }
Style Style::BorderLeft(bool on) const { return SetFlag(Prop::BorderLeft, on); }

Style Style::BorderForeground(Color c) const {
  Style s = With(Prop::BorderForeground);
  s.borderFg_ = c;
  return s;
}

Style Style::BorderBackground(Color c) const {
  Style s = With(Prop::BorderBackground);
  s.borderBg_ = c;
  return s;
}

// Puts the value back to its default as well as clearing the mark. The getters read the fields
// without looking at set_, and operator== compares them, so a leftover value would show in both.
Style Style::Unset(Prop prop) const {
  Style s = *this;
  uint32_t bit = 1u << static_cast<int>(prop);
  s.set_ &= ~bit;
  s.flags_ &= ~bit;
  Style defaults;
  switch (prop) {
    case Prop::Foreground: s.fg_ = {}; break;
    case Prop::Background: s.bg_ = {}; break;
    case Prop::Width: s.width_ = 0; break;
    case Prop::Height: s.height_ = 0; break;
    case Prop::MaxWidth: s.maxWidth_ = 0; break;
    case Prop::MaxHeight: s.maxHeight_ = 0; break;
    case Prop::AlignHorizontal: s.alignH_ = Left; break;
    case Prop::AlignVertical: s.alignV_ = Top; break;
    case Prop::TabWidth: s.tabWidth_ = defaults.tabWidth_; break;
    case Prop::PaddingTop: case Prop::PaddingRight: case Prop::PaddingBottom: case Prop::PaddingLeft:
      // Relies on the four padding values following each other in Prop in the order of the array:
      // PaddingLeft is 3 after PaddingTop, hence index 3. The margins work the same way.
      s.padding_[static_cast<int>(prop) - static_cast<int>(Prop::PaddingTop)] = 0;
      break;
    case Prop::MarginTop: case Prop::MarginRight: case Prop::MarginBottom: case Prop::MarginLeft:
      s.margin_[static_cast<int>(prop) - static_cast<int>(Prop::MarginTop)] = 0;
      break;
    case Prop::BorderStyle: s.border_ = {}; break;
    case Prop::BorderForeground: s.borderFg_ = {}; break;
    case Prop::BorderBackground: s.borderBg_ = {}; break;
    // On/off attributes and border sides are complete already: their flags_ bit was cleared above.
    default: break;
  }
  return s;
}

Style Style::UnsetPadding() const {
  return Unset(Prop::PaddingTop).Unset(Prop::PaddingRight).Unset(Prop::PaddingBottom).Unset(Prop::PaddingLeft);
}

Style Style::UnsetMargins() const {
  return Unset(Prop::MarginTop).Unset(Prop::MarginRight).Unset(Prop::MarginBottom).Unset(Prop::MarginLeft);
}

Style Style::UnsetBorder() const {
  // Border colours stay set, so a border added later is drawn in them.
  return Unset(Prop::BorderStyle).Unset(Prop::BorderTop).Unset(Prop::BorderRight).Unset(Prop::BorderBottom).Unset(
      Prop::BorderLeft);
}

Style Style::Inherit(const Style& other) const {
  Style s = *this;
  constexpr uint32_t kSpacing = (1u << static_cast<int>(Prop::PaddingTop)) | (1u << static_cast<int>(Prop::PaddingRight)) |
                                (1u << static_cast<int>(Prop::PaddingBottom)) | (1u << static_cast<int>(Prop::PaddingLeft)) |
                                (1u << static_cast<int>(Prop::MarginTop)) | (1u << static_cast<int>(Prop::MarginRight)) |
                                (1u << static_cast<int>(Prop::MarginBottom)) | (1u << static_cast<int>(Prop::MarginLeft));
  // Bits set in other, not set here, and not spacing. With Bold (4) set here and Foreground, Bold
  // and PaddingTop (1 + 4 + 8192) set in other, take is 1: only the foreground is copied. A new
  // attribute with its own field needs a line below, or its mark would be taken without its value.
  uint32_t take = other.set_ & ~set_ & ~kSpacing;
  auto taking = [&](Prop p) { return (take >> static_cast<int>(p)) & 1u; };
  s.set_ |= take;
  // Replaces only the taken bits, so an attribute switched off here stays off even if other has it
  // on.
  s.flags_ = (s.flags_ & ~take) | (other.flags_ & take);
  if (taking(Prop::Foreground)) s.fg_ = other.fg_;
  if (taking(Prop::Background)) s.bg_ = other.bg_;
  if (taking(Prop::Width)) s.width_ = other.width_;
  if (taking(Prop::Height)) s.height_ = other.height_;
  if (taking(Prop::MaxWidth)) s.maxWidth_ = other.maxWidth_;
  if (taking(Prop::MaxHeight)) s.maxHeight_ = other.maxHeight_;
  if (taking(Prop::AlignHorizontal)) s.alignH_ = other.alignH_;
  if (taking(Prop::AlignVertical)) s.alignV_ = other.alignV_;
  if (taking(Prop::TabWidth)) s.tabWidth_ = other.tabWidth_;
  if (taking(Prop::BorderStyle)) s.border_ = other.border_;
  if (taking(Prop::BorderForeground)) s.borderFg_ = other.borderFg_;
  if (taking(Prop::BorderBackground)) s.borderBg_ = other.borderBg_;
  return s;
}

std::array<bool, 4> Style::DrawnBorderSides() const {
  if (!IsSet(Prop::BorderStyle) || border_.empty()) return {false, false, false, false};
  // Counts sides that were set, even to false: a border kind with only BorderTop(false) draws
  // nothing, since the other three flags were never switched on.
  bool anySide = IsSet(Prop::BorderTop) || IsSet(Prop::BorderRight) || IsSet(Prop::BorderBottom) || IsSet(Prop::BorderLeft);
  if (!anySide) return {true, true, true, true};
  return {Flag(Prop::BorderTop), Flag(Prop::BorderRight), Flag(Prop::BorderBottom), Flag(Prop::BorderLeft)};
}

int Style::GetHorizontalBorderSize() const {
  auto sides = DrawnBorderSides();
  // Side edges are measured in cells, as a border kind may use wider strings; the top and bottom
  // edges below take one line each.
  return (sides[3] ? StringWidth(border_.left) : 0) + (sides[1] ? StringWidth(border_.right) : 0);
}

int Style::GetVerticalBorderSize() const {
  auto sides = DrawnBorderSides();
  return (sides[0] ? 1 : 0) + (sides[2] ? 1 : 0);
}

}  // namespace tolva::styling

// Style: a value describing how a block of text is drawn. Setters return a changed copy, so
// styles are built by chaining and shared freely:
//   Style().Foreground("#f531ca").Bold(true).Border(RoundedBorder()).Padding(0, 1)
// Every attribute remembers whether it was set: an unset attribute has no effect, and one set
// to false (bold explicitly off) is kept by Inherit.
//
// Render draws in one fixed order: tabs become spaces, the text is word-wrapped to the width
// less the horizontal padding, each line gets the text attributes, then padding, height,
// horizontal alignment (every line filled to the block's width), border, and margin.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "styling/border.h"
#include "styling/color.h"

namespace tolva::styling {

// Where a block sits in the room it is given: 0 is top or left, 1 bottom or right.
using Position = double;
inline constexpr Position Top = 0.0, Left = 0.0, Center = 0.5, Bottom = 1.0, Right = 1.0;

class Style {
 public:
  enum class Prop : uint8_t {
    Foreground, Background, Bold, Italic, Faint, Underline, Reverse, Strikethrough,
    Width, Height, MaxWidth, AlignHorizontal, AlignVertical,
    PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
    MarginTop, MarginRight, MarginBottom, MarginLeft,
    BorderStyle, BorderTop, BorderRight, BorderBottom, BorderLeft, BorderForeground, BorderBackground,
    TabWidth, Inline, MaxHeight,
  };

  Style() = default;

  Style Foreground(Color c) const;
  Style Background(Color c) const;
  Style Bold(bool on) const;
  Style Italic(bool on) const;
  Style Faint(bool on) const;
  Style Underline(bool on) const;
  Style Reverse(bool on) const;
  Style Strikethrough(bool on) const;

  // Width of the block including padding, excluding border and margin; text is wrapped to
  // fit and every line filled with spaces to it.
  Style Width(int cells) const;
  // Minimum number of lines, including vertical padding.
  Style Height(int lines) const;
  // Lines longer than this (border and margin included) are cut.
  Style MaxWidth(int cells) const;
  Style Align(Position horizontal) const;
  Style AlignVertical(Position vertical) const;
  // Lines beyond this many (border and margin included) are dropped from the bottom.
  Style MaxHeight(int lines) const;
  // One line: line breaks are removed and padding, border and margin are not drawn; a width
  // still fills the line.
  Style Inline(bool on) const;
  // Cells a tab becomes (4 by default; 0 removes tabs; negative keeps them).
  Style TabWidth(int cells) const;

  // CSS order: one value for all sides; vertical, horizontal; top, right, bottom, left.
  Style Padding(int all) const { return Padding(all, all, all, all); }
  Style Padding(int vertical, int horizontal) const { return Padding(vertical, horizontal, vertical, horizontal); }
  Style Padding(int top, int right, int bottom, int left) const;
  Style PaddingLeft(int n) const;
  Style PaddingRight(int n) const;
  Style Margin(int all) const { return Margin(all, all, all, all); }
  Style Margin(int vertical, int horizontal) const { return Margin(vertical, horizontal, vertical, horizontal); }
  Style Margin(int top, int right, int bottom, int left) const;

  // A border kind; with no side set explicitly all four sides are drawn.
  Style Border(const styling::Border& border) const;
  // A border kind and the sides to draw.
  Style Border(const styling::Border& border, bool top, bool right, bool bottom, bool left) const;
  Style BorderTop(bool on) const;
  Style BorderRight(bool on) const;
  Style BorderBottom(bool on) const;
  Style BorderLeft(bool on) const;
  Style BorderForeground(Color c) const;
  Style BorderBackground(Color c) const;

  Style UnsetBold() const { return Unset(Prop::Bold); }
  Style UnsetWidth() const { return Unset(Prop::Width); }
  Style UnsetForeground() const { return Unset(Prop::Foreground); }
  Style UnsetBackground() const { return Unset(Prop::Background); }
  Style UnsetPadding() const;
  Style UnsetMargins() const;
  Style UnsetBorder() const;
  Style Unset(Prop prop) const;

  // Takes every attribute set in `other` and not set here, except padding and margin.
  Style Inherit(const Style& other) const;

  bool IsSet(Prop prop) const { return (set_ >> static_cast<int>(prop)) & 1u; }
  Color GetForeground() const { return fg_; }
  Color GetBackground() const { return bg_; }
  bool GetBold() const { return Flag(Prop::Bold); }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  Position GetAlign() const { return alignH_; }
  const styling::Border& GetBorderStyle() const { return border_; }
  // Top, right, bottom, left.
  std::array<int, 4> GetPadding() const { return padding_; }
  std::array<int, 4> GetMargin() const { return margin_; }
  // Which sides are drawn, resolving the rule that a kind without explicit sides draws all four.
  std::array<bool, 4> DrawnBorderSides() const;
  int GetHorizontalPadding() const { return padding_[1] + padding_[3]; }
  int GetVerticalPadding() const { return padding_[0] + padding_[2]; }
  int GetHorizontalMargins() const { return margin_[1] + margin_[3]; }
  int GetVerticalMargins() const { return margin_[0] + margin_[2]; }
  int GetHorizontalBorderSize() const;
  int GetVerticalBorderSize() const;
  // Cells around the text: margin + border + padding.
  int GetHorizontalFrameSize() const { return GetHorizontalMargins() + GetHorizontalBorderSize() + GetHorizontalPadding(); }
  int GetVerticalFrameSize() const { return GetVerticalMargins() + GetVerticalBorderSize() + GetVerticalPadding(); }

  // Draws `text` with the default colour profile, or with the one given.
  std::string Render(std::string_view text) const;
  std::string Render(std::string_view text, Profile profile) const;

  bool operator==(const Style&) const = default;

 private:
  Style With(Prop prop) const {
    Style s = *this;
    s.set_ |= 1u << static_cast<int>(prop);
    return s;
  }
  Style SetFlag(Prop prop, bool on) const;
  bool Flag(Prop prop) const { return (flags_ >> static_cast<int>(prop)) & 1u; }
  // The SGR parameters of the text attributes under `profile`, joined with ';'.
  std::string TextSgr(Profile profile) const;

  uint32_t set_ = 0;
  uint32_t flags_ = 0;  // values of the on/off attributes and border sides, by Prop bit
  Color fg_, bg_, borderFg_, borderBg_;
  int width_ = 0, height_ = 0, maxWidth_ = 0, maxHeight_ = 0, tabWidth_ = 4;
  Position alignH_ = Left, alignV_ = Top;
  std::array<int, 4> padding_{};
  std::array<int, 4> margin_{};
  styling::Border border_;

  friend class StyleRenderer;
};

}  // namespace tolva::styling

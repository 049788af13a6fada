/*
 * Draws the frames as text lines with box characters. Header and footer share RenderFrame and
 * differ only in the side the rule is on. JoinFramedPanels builds its frame from a rendered sample
 * and then joins rows by appending bytes, so it relies on the widths it is given and on every
 * block line already having that width.
 */
#include "tui/viewer/frames.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "styling/border.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::tui {
namespace {

using styling::Style;

std::string RenderFrame(std::string_view text, const styling::Border& border, int width, bool header) {
  Style box = Style().Border(border).Padding(0, 1);
  std::string boxed = box.Render(text);
  std::string rule;
  // A box already as wide as the screen or wider gets no rule, and is not cut.
  int n = std::max(0, width - styling::Width(boxed));
  for (int i = 0; i < n; ++i) rule += "─";
  // Centring puts the one-line rule beside the box's middle line, where "├" or "┤" meets it.
  return header ? styling::JoinHorizontal(styling::Center, boxed, rule)
                : styling::JoinHorizontal(styling::Center, rule, boxed);
}

}  // namespace

int PartViewportHeight(int screenHeight) {
  // The header and the footer hold two line breaks each.
  double h = std::floor((screenHeight - 2 - 2 - 2) * 0.9);
  // A screen of 40 lines gives 34 * 0.9 = 30.6, so 30; under six lines the result would be
  // negative and becomes 0.
  return h < 0 ? 0 : static_cast<int>(h);
}

std::string diffHeaderView(std::string_view title, int width) {
  styling::Border b = styling::RoundedBorder();
  b.right = "├";
  return RenderFrame(title, b, width, true);
}

std::string diffFooterView(double scrollPercent, int width) {
  styling::Border b = styling::RoundedBorder();
  b.left = "┤";
  // The number is padded to three places, so the box keeps its width from 0% to 100%.
  return RenderFrame(fmt::format("{:3.0f}%", scrollPercent * 100), b, width, false);
}

std::string JoinFramedPanels(const std::vector<std::string_view>& leftBlock, int leftWidth,
                             const std::vector<std::string_view>& rightBlock, int rightWidth, bool leftFocused,
                             const Style& frame) {
  // The frame's pieces, taken from a framed "x" so that they carry the frame's colour.
  const styling::Border border = frame.GetBorderStyle();
  // The sample must come out as three lines, with a border on every side, and the first "x" in its
  // middle line must be the content. Escape sequences around it stay with the left and right
  // pieces.
  std::string framedX = frame.Render("x");
  std::vector<std::string_view> sample = styling::SplitLines(framedX);
  std::string_view middle = sample[1];
  size_t x = middle.find('x');
  std::string_view left = middle.substr(0, x), right = middle.substr(x + 1);
  auto edge = [&](std::string_view line, const std::string& first, const std::string& fill, const std::string& last,
                  int width) {
    // Searching from both ends tells the corners apart even when they are the same character. What
    // lies outside them, such as colour codes, is kept.
    size_t at = line.find(first), end = line.rfind(last);
    std::string out(line.substr(0, at));
    out += first;
    for (int i = 0; i < width; ++i) out += fill;
    out += line.substr(end);
    return out;
  };
  int innerWidth = leftFocused ? leftWidth : rightWidth;
  std::string top = edge(sample[0], border.topLeft, border.top, border.topRight, innerWidth);
  std::string bottom = edge(sample[2], border.bottomLeft, border.bottom, border.bottomRight, innerWidth);

  size_t leftRows = leftBlock.size() + (leftFocused ? 2 : 0), rightRows = rightBlock.size() + (leftFocused ? 0 : 2);
  size_t rows = std::max(leftRows, rightRows);
  // Rows below the left block are filled with this many spaces, side borders included, so the
  // right block stays in its column.
  int leftCells = leftWidth + (leftFocused ? styling::StringWidth(border.left) + styling::StringWidth(border.right) : 0);
  std::string out;
  out.reserve(rows * ((leftBlock.empty() ? 0 : leftBlock[0].size()) + rightBlock[0].size() + 64));
  // Row r of a block, framed or not; false below the block.
  auto put = [&](size_t r, const std::vector<std::string_view>& block, bool framed) {
    if (!framed) {
      if (r >= block.size()) return false;
      out.append(block[r]);
    } else if (r == 0) {
      out.append(top);
    } else if (r <= block.size()) {
      out.append(left);
      out.append(block[r - 1]);
      out.append(right);
    } else if (r == block.size() + 1) {
      out.append(bottom);
    } else {
      return false;
    }
    return true;
  };
  for (size_t r = 0; r < rows; ++r) {
    if (r) out += '\n';
    if (!put(r, leftBlock, leftFocused)) out.append(static_cast<size_t>(leftCells), ' ');
    put(r, rightBlock, !leftFocused);
  }
  return out;
}

}  // namespace tolva::tui

/*
 * Lays out blocks of text on a grid of cells. Both joins cut the blocks into lines with
 * SplitLines, measure them, pad them with plain spaces and put a '\n' between rows, adding none
 * after the last. The lines are views into the caller's text, which must stay alive until the join
 * returns.
 */
#include "styling/join.h"

#include <algorithm>
#include <cmath>

#include "styling/width.h"

namespace tolva::styling {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return lines;
    // A text that ends in '\n' gets an empty last line: "a\n" gives "a" and "".
    start = nl + 1;
  }
}

std::string JoinHorizontal(Position pos, const std::vector<std::string_view>& blocks) {
  if (blocks.empty()) return {};
  std::vector<std::vector<std::string_view>> split;
  std::vector<int> widths;
  size_t height = 0;
  for (auto block : blocks) {
    split.push_back(SplitLines(block));
    // Must be no less than the width of each line in the block: the fill below casts the
    // difference to size_t.
    widths.push_back(Width(block));
    height = std::max(height, split.back().size());
  }
  std::vector<std::string> rows(height);
  for (size_t b = 0; b < split.size(); ++b) {
    const auto& lines = split[b];
    size_t missing = height - lines.size();
    // Halves round away from zero, so a centred block leans down: 3 missing rows give 1.5, hence 2
    // above and 1 below.
    size_t above = static_cast<size_t>(std::lround(static_cast<double>(missing) * std::clamp(pos, 0.0, 1.0)));
    for (size_t r = 0; r < height; ++r) {
      std::string_view line = (r >= above && r - above < lines.size()) ? lines[r - above] : std::string_view();
      rows[r].append(line);
      // The last block needs no fill: nothing follows it on the line.
      if (b + 1 < split.size()) rows[r].append(static_cast<size_t>(widths[b] - StringWidth(line)), ' ');
    }
  }
  std::string out;
  for (size_t r = 0; r < height; ++r) {
    if (r) out.push_back('\n');
    out.append(rows[r]);
  }
  return out;
}

std::string JoinVertical(Position pos, const std::vector<std::string_view>& blocks) {
  if (blocks.empty()) return {};
  std::vector<std::string_view> lines;
  for (auto block : blocks) {
    auto split = SplitLines(block);
    lines.insert(lines.end(), split.begin(), split.end());
  }
  std::vector<int> widths;
  int widest = 0;
  for (auto line : lines) {
    widths.push_back(StringWidth(line));
    widest = std::max(widest, widths.back());
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    int gap = widest - widths[i];
    // The clamp keeps left within 0..gap, so neither fill goes negative; a gap of 5 at Center
    // gives 3 left, 2 right.
    int left = static_cast<int>(std::lround(gap * std::clamp(pos, 0.0, 1.0)));
    out.append(static_cast<size_t>(left), ' ');
    out.append(lines[i]);
    out.append(static_cast<size_t>(gap - left), ' ');
  }
  return out;
}

}  // namespace tolva::styling

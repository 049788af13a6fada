/*
 * Paints a text line by line in bold, spreading six purple shades over however many lines it has.
 */
#include <array>

#include "styling/join.h"
#include "theme/render.h"

namespace tolva::theme {

std::string RenderWithPurpleGradient(std::string_view text) {
  static constexpr std::array<const char*, 6> kColors = {"#E9D5FF", "#D8B4FE", "#C084FC",
                                                         "#A855F7", "#9333EA", "#7E22CE"};
  auto lines = styling::SplitLines(text);
  size_t n = lines.size();
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (lines[i].empty()) {
      out.push_back('\n');
      continue;
    }
    // Since i < n the index stays below 6: three lines take shades 0, 2 and 4, twelve lines use
    // each shade twice.
    out += Style().Bold(true).Foreground(kColors[6 * i / n]).Render(lines[i]);
    if (i + 1 < n) out.push_back('\n');
  }
  return out;
}

}  // namespace tolva::theme

/*
 * Fills in the box-drawing sets as positional lists in the order of Border's fields: edges,
 * corners, then joints. Reordering those fields would silently change what is drawn.
 */
#include "styling/border.h"

namespace tolva::styling {

Border NormalBorder() {
  return {"─", "─", "│", "│", "┌", "┐", "└", "┘", "├", "┤", "┼", "┬", "┴"};
}

Border RoundedBorder() {
  return {"─", "─", "│", "│", "╭", "╮", "╰", "╯", "├", "┤", "┼", "┬", "┴"};
}

Border AsciiBorder() { return {"-", "-", "|", "|", "+", "+", "+", "+", "+", "+", "+", "+", "+"}; }

Border ThickBorder() {
  return {"━", "━", "┃", "┃", "┏", "┓", "┗", "┛", "┣", "┫", "╋", "┳", "┻"};
}

Border DoubleBorder() {
  return {"═", "═", "║", "║", "╔", "╗", "╚", "╝", "╠", "╣", "╬", "╦", "╩"};
}

}  // namespace tolva::styling

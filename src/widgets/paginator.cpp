/*
 * Keeps a page number within bounds and turns it into item ranges and an indicator. SetPerPage
 * leaves the page count alone, so SetTotalPagesFor must follow it.
 */
#include "widgets/paginator.h"

#include <algorithm>

#include <fmt/format.h>

namespace tolva::widgets {

void Paginator::SetPage(int page) { page_ = std::clamp(page, 0, std::max(totalPages_ - 1, 0)); }

void Paginator::SetPerPage(int perPage) {
  perPage_ = std::max(perPage, 1);
}

void Paginator::SetTotalPagesFor(int items) {
  // Rounds up: 11 items at 5 per page give (11 + 4) / 5 = 3. No items give 0, raised to 1.
  totalPages_ = std::max(1, (std::max(items, 0) + perPage_ - 1) / perPage_);
  SetPage(page_);
}

std::pair<int, int> Paginator::SliceBounds(int length) const {
  // Page 2 at 5 per page of 12 items gives 10 to 12; a start past the end gives an empty range.
  int start = std::min(page_ * perPage_, std::max(length, 0));
  int end = std::min(start + perPage_, std::max(length, 0));
  return {start, end};
}

int Paginator::ItemsOnPage(int total) const {
  auto [start, end] = SliceBounds(total);
  return end - start;
}

std::string Paginator::View() const {
  if (Type == PaginatorType::Arabic) return fmt::format("{}/{}", page_ + 1, totalPages_);
  std::string out;
  for (int i = 0; i < totalPages_; ++i) {
    out += i == page_ ? ActiveStyle.Render(ActiveDot) : InactiveStyle.Render(InactiveDot);
  }
  return out;
}

}  // namespace tolva::widgets

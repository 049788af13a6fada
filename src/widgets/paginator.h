// Paginator: which page of a long list is showing, and its indicator ("•○○" or "2/5").
#pragma once

#include <string>
#include <utility>

#include "styling/style.h"

namespace tolva::widgets {

enum class PaginatorType { Dots, Arabic };

class Paginator {
 public:
  PaginatorType Type = PaginatorType::Dots;
  std::string ActiveDot = "•";
  std::string InactiveDot = "○";
  styling::Style ActiveStyle;
  styling::Style InactiveStyle = styling::Style().Foreground("240");

  int Page() const { return page_; }
  void SetPage(int page);
  int PerPage() const { return perPage_; }
  void SetPerPage(int perPage);
  int TotalPages() const { return totalPages_; }
  // Pages needed for `items` items (at least 1); the page is clamped to them.
  void SetTotalPagesFor(int items);

  // Items on the current page out of `total`.
  int ItemsOnPage(int total) const;
  // Start and end (exclusive) of the current page within a list of `length` items.
  std::pair<int, int> SliceBounds(int length) const;

  bool OnFirstPage() const { return page_ == 0; }
  bool OnLastPage() const { return page_ >= totalPages_ - 1; }
  void PrevPage() { SetPage(page_ - 1); }
  void NextPage() { SetPage(page_ + 1); }

  std::string View() const;

 private:
  int page_ = 0;
  int perPage_ = 1;
  int totalPages_ = 1;
};

}  // namespace tolva::widgets

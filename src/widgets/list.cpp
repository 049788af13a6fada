/*
 * Keeps a paged, filterable selection over a set of items. While a filter is on, matches_ holds
 * positions in items_ in score order, and the visible list is read through it. The selection is
 * stored as the paginator's page plus cursor_, a row on that page. Changes to items, size or
 * filter end in Relayout, which refits the pages and clamps the cursor, so the filter state and
 * matches_ must be up to date before it runs. Update sends keys to the filter input or to
 * browsing, then passes the message to the delegate.
 */
#include "widgets/list.h"

#include <algorithm>

#include "styling/width.h"
#include "term/key.h"

namespace tolva::widgets {

List::List(std::vector<ListItemPtr> items, std::shared_ptr<ItemDelegate> delegate, int width, int height)
    : delegate_(std::move(delegate)) {
  SetItems(std::move(items));
  filterInput_.Prompt = "Filter: ";
  filterInput_.ShowLineNumbers = false;
  filterInput_.MaxHeight = 1;
  filterInput_.SetHeight(1);
  filterInput_.KeyMap.InsertNewline.SetEnabled(false);
  filterInput_.FocusedStyle.Prompt = Styles.FilterPrompt;
  filterInput_.BlurredStyle = filterInput_.FocusedStyle;
  SetSize(width, height);
}

void List::SetItems(std::vector<ListItemPtr> items) {
  items_ = std::move(items);
  // Nulls go first: FilterValue() is called on each item below, and filterValues_ must stay
  // parallel to items_.
  std::erase(items_, nullptr);
  filterValues_.clear();
  filterValues_.reserve(items_.size());
  for (const auto& item : items_) filterValues_.push_back(item->FilterValue());
  // Old matches hold positions in the previous items and could point past the end of the new ones.
  if (filterState_ != FilterState::Unfiltered) ApplyFilter();
  Relayout();
  ClampCursor();
}

void List::SetDelegate(std::shared_ptr<ItemDelegate> delegate) {
  delegate_ = std::move(delegate);
  Relayout();
}

int List::VisibleCount() const {
  return filterState_ == FilterState::Unfiltered ? static_cast<int>(items_.size()) : static_cast<int>(matches_.size());
}

std::vector<ListItemPtr> List::VisibleItems() const {
  if (filterState_ == FilterState::Unfiltered) return items_;
  std::vector<ListItemPtr> out;
  out.reserve(matches_.size());
  for (const FuzzyMatch& m : matches_) out.push_back(items_[static_cast<size_t>(m.Index)]);
  return out;
}

std::vector<int> List::MatchesForItem(int index) const {
  if (filterState_ == FilterState::Unfiltered || index < 0 || index >= static_cast<int>(matches_.size())) return {};
  FuzzyMatch m;
  // FuzzyFind leaves out the matched characters, so this one text is matched again. The offsets
  // refer to the item's filter value.
  FuzzyMatchText(filterInput_.Value(), filterValues_[static_cast<size_t>(matches_[static_cast<size_t>(index)].Index)], m);
  return m.MatchedBytes;
}

void List::SetSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  filterInput_.SetWidth(width_ - Styles.TitleBar.GetHorizontalFrameSize());
  Relayout();
}

void List::SetFilteringEnabled(bool on) {
  // The flag is set before ResetFilter because the Relayout in there reads it.
  filteringEnabled_ = on;
  if (!on) ResetFilter();
  Relayout();
}

void List::SetStatusBarItemName(std::string singular, std::string plural) {
  singular_ = std::move(singular);
  plural_ = std::move(plural);
}

// Items per page follow from the height left once the title, status bar, page indicator and
// help have taken theirs.
void List::Relayout() {
  int avail = height_;
  if (showTitle_ || (showFilter_ && filteringEnabled_)) avail -= styling::Height(TitleView());
  if (showStatusBar_) avail -= styling::Height(StatusView());
  if (showPagination_) avail -= 1;
  if (showHelp_) avail -= styling::Height(HelpView());
  int per = delegate_ ? delegate_->Height() + delegate_->Spacing() : 1;
  // With 14 lines left and items of 2 lines plus 1 of spacing, a page holds 14 / 3 = 4. The outer
  // limit keeps one item per page even when nothing is left, so Select never divides by zero; the
  // inner one covers a delegate that reports no height.
  paginator_.SetPerPage(std::max(1, avail / std::max(per, 1)));
  paginator_.SetTotalPagesFor(VisibleCount());
  ClampCursor();
}

void List::ClampCursor() {
  int onPage = paginator_.ItemsOnPage(VisibleCount());
  // On an empty page the upper bound stays 0, since std::clamp needs it no lower than the lower
  // bound.
  cursor_ = std::clamp(cursor_, 0, std::max(onPage - 1, 0));
}

int List::Index() const { return paginator_.Page() * paginator_.PerPage() + cursor_; }

ListItemPtr List::SelectedItem() const {
  int i = Index();
  // An empty list has index 0 and count 0, so it ends here with null.
  if (i < 0 || i >= VisibleCount()) return nullptr;
  if (filterState_ == FilterState::Unfiltered) return items_[static_cast<size_t>(i)];
  return items_[static_cast<size_t>(matches_[static_cast<size_t>(i)].Index)];
}

void List::Select(int index) {
  index = std::clamp(index, 0, std::max(VisibleCount() - 1, 0));
  // Pages count from 0: index 13 with 5 per page is page 2, row 3, and Index() reverses this.
  paginator_.SetPage(index / paginator_.PerPage());
  cursor_ = index % paginator_.PerPage();
  ClampCursor();
}

void List::CursorUp() {
  if (cursor_ > 0) {
    --cursor_;
    return;
  }
  if (paginator_.OnFirstPage()) return;
  paginator_.PrevPage();
  // The row is taken after the page change, because ItemsOnPage counts the page now current.
  cursor_ = paginator_.ItemsOnPage(VisibleCount()) - 1;
}

void List::CursorDown() {
  int onPage = paginator_.ItemsOnPage(VisibleCount());
  if (cursor_ < onPage - 1) {
    ++cursor_;
    return;
  }
  if (paginator_.OnLastPage()) return;
  paginator_.NextPage();
  cursor_ = 0;
}

void List::PrevPage() {
  paginator_.PrevPage();
  ClampCursor();
}

void List::NextPage() {
  paginator_.NextPage();
  // The row is kept across pages, but a shorter last page may not have it: row 4 becomes row 1 on
  // a page of 2 items.
  ClampCursor();
}

void List::ApplyFilter() {
  std::vector<std::string_view> views(filterValues_.begin(), filterValues_.end());
  // The views point into filterValues_ and are needed just for this call, as the matches carry
  // positions instead of text.
  matches_ = FuzzyFind(filterInput_.Value(), views);
}

void List::SetFilterText(std::string_view text) {
  if (text.empty()) {
    ResetFilter();
    return;
  }
  filterInput_.SetValue(text);
  filterInput_.Blur();
  // VisibleCount() depends on this state, so it changes before Relayout counts the pages.
  filterState_ = FilterState::FilterApplied;
  ApplyFilter();
  Relayout();
  Select(0);
}

void List::ResetFilter() {
  filterInput_.Reset();
  filterInput_.Blur();
  filterState_ = FilterState::Unfiltered;
  matches_.clear();
  Relayout();
  Select(0);
}

term::Cmd List::HandleFiltering(const term::KeyMsg& key) {
  if (KeyMap.CancelWhileFiltering.Matches(key)) {
    ResetFilter();
    return nullptr;
  }
  if (KeyMap.AcceptWhileFiltering.Matches(key)) {
    // Accepting an empty filter returns to the plain list. Otherwise matches_ is already current
    // from the last edit, and the selected row is kept.
    if (filterInput_.Value().empty()) {
      ResetFilter();
    } else {
      filterInput_.Blur();
      filterState_ = FilterState::FilterApplied;
      Relayout();
    }
    return nullptr;
  }
  std::string before = filterInput_.Value();
  term::Cmd cmd = filterInput_.Update(key);
  // Moving within the filter text changes nothing in the list; an edit selects the best match
  // again.
  if (filterInput_.Value() != before) {
    ApplyFilter();
    Relayout();
    Select(0);
  }
  return cmd;
}

term::Cmd List::HandleBrowsing(const term::KeyMsg& key) {
  if (KeyMap.ForceQuit.Matches(key)) return term::Quit();
  // This comes before Quit, so a key bound to both first clears the filter and quits on the next
  // press.
  if (IsFiltered() && KeyMap.ClearFilter.Matches(key)) {
    ResetFilter();
    return nullptr;
  }
  if (KeyMap.Quit.Matches(key)) return term::Quit();
  if (KeyMap.CursorUp.Matches(key)) CursorUp();
  else if (KeyMap.CursorDown.Matches(key)) CursorDown();
  else if (KeyMap.PrevPage.Matches(key)) PrevPage();
  else if (KeyMap.NextPage.Matches(key)) NextPage();
  else if (KeyMap.GoToStart.Matches(key)) GoToStart();
  else if (KeyMap.GoToEnd.Matches(key)) GoToEnd();
  else if (filteringEnabled_ && KeyMap.Filter.Matches(key)) {
    filterState_ = FilterState::Filtering;
    matches_.clear();
    // Text left from an applied filter is used again and can be edited further. An empty one
    // matches every item with score 0, which keeps the list order.
    ApplyFilter();
    Relayout();
    Select(0);
    return filterInput_.Focus();
  }
  return nullptr;
}

term::Cmd List::Update(const term::Msg& msg) {
  term::Cmd own;
  if (const auto* key = msg.as<term::KeyMsg>()) {
    own = SettingFilter() ? HandleFiltering(*key) : HandleBrowsing(*key);
  } else if (SettingFilter()) {
    own = filterInput_.Update(msg);  // the filter's cursor blink
  }
  // The delegate runs last and sees the list as the key left it, and it also gets keys typed into
  // the filter.
  term::Cmd delegated = delegate_ ? delegate_->Update(msg, *this) : nullptr;
  return term::Batch(std::move(own), std::move(delegated));
}

}  // namespace tolva::widgets

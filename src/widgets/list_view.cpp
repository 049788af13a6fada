// Drawing of the list: title or filter line, status bar, the page of items, page indicator
// and help, one above the other.
#include <fmt/format.h>

#include "styling/join.h"
#include "styling/width.h"
#include "widgets/list.h"

#include <algorithm>

namespace tolva::widgets {

// While the filter is being typed its input takes the place of the title. With the title hidden
// and no typing, inner stays empty and only the bar's style is drawn.
std::string List::TitleView() const {
  std::string inner;
  if (showFilter_ && SettingFilter()) {
    inner = filterInput_.View();
  } else if (showTitle_) {
    inner = Styles.Title.Render(Title);
  }
  return Styles.TitleBar.Render(inner);
}

std::string List::StatusView() const {
  auto counted = [this](const std::vector<ListItemPtr>& items) {
    if (!CountsInStatus) return static_cast<int>(items.size());
    return static_cast<int>(std::count_if(items.begin(), items.end(), [this](const ListItemPtr& i) { return CountsInStatus(*i); }));
  };
  int visible = counted(VisibleItems());
  int total = counted(items_);
  // The singular is used for exactly 1; 0 takes the plural.
  const std::string& name = visible == 1 ? singular_ : plural_;
  std::string status;
  if (SettingFilter()) {
    status = visible == 0 ? "Nothing matched" : fmt::format("{} {}", visible, name);
  } else if (total == 0) {
    status = "No " + plural_;
  } else {
    if (IsFiltered()) status = fmt::format("“{}” ", filterInput_.Value());
    status += fmt::format("{} {}", visible, name);
    // With 10 items of which 3 match "ab", all of them counted, the line reads “ab” 3 items • 7
    // filtered. Both numbers go through CountsInStatus, so an entry it leaves out is not reported
    // as filtered either.
    int hidden = total - visible;
    if (hidden > 0) status += fmt::format(" • {} filtered", hidden);
  }
  return Styles.StatusBar.Render(status);
}

std::string List::ItemsView() const {
  int perPage = paginator_.PerPage();
  int itemHeight = delegate_ ? delegate_->Height() : 1;
  int spacing = delegate_ ? delegate_->Spacing() : 0;
  // There is one gap fewer than items: 4 items of height 2 with spacing 1 take 4 * 3 - 1 = 11
  // lines.
  int lines = perPage * (itemHeight + spacing) - spacing;
  std::string out;
  int drawn = 1;
  if (VisibleCount() == 0) {
    out = Styles.NoItems.Render("No " + plural_ + ".");
  } else if (delegate_) {
    auto [start, end] = paginator_.SliceBounds(VisibleCount());
    for (int i = start; i < end; ++i) {
      // The first newline ends the previous item, since Render leaves none behind; the others make
      // the empty lines between items.
      if (i > start) out.append(static_cast<size_t>(spacing + 1), '\n');
      // Here i is a position among the visible items. Without a filter it is also the index in
      // items_; otherwise matches_ translates it, both during typing and once the filter is
      // applied.
      const ListItem& item = filterState_ == FilterState::Unfiltered
                                 ? *items_[static_cast<size_t>(i)]
                                 : *items_[static_cast<size_t>(matches_[static_cast<size_t>(i)].Index)];
      delegate_->Render(out, *this, i, item);
    }
    // Measured, not computed from Height(), so the fill below is right even if the delegate draws
    // another number of lines.
    drawn = styling::Height(out);
  }
  // Short pages keep the page indicator where it is.
  if (drawn < lines) out.append(static_cast<size_t>(lines - drawn), '\n');
  return out;
}

std::string List::PaginationView() const {
  // View still joins this empty string as a section, so its line stays in place.
  if (paginator_.TotalPages() < 2) return "";
  std::string dots = paginator_.View();
  // A width of 0 sets no limit. The switch to numbers is made on a copy, so the dots return once
  // they fit again: 30 one-cell dots plus padding of 2 need 32 cells, and at width 30 become
  // "1/30".
  if (width_ > 0 && styling::StringWidth(dots) + Styles.Pagination.GetHorizontalPadding() > width_) {
    Paginator arabic = paginator_;
    arabic.Type = PaginatorType::Arabic;
    dots = arabic.View();
  }
  return Styles.Pagination.Render(dots);
}

std::string List::HelpView() const {
  std::vector<const KeyBinding*> keys = {&KeyMap.CursorUp, &KeyMap.CursorDown};
  if (SettingFilter()) {
    keys = {&KeyMap.CancelWhileFiltering, &KeyMap.AcceptWhileFiltering};
  } else {
    if (filteringEnabled_) keys.push_back(&KeyMap.Filter);
    if (IsFiltered()) keys.push_back(&KeyMap.ClearFilter);
    keys.push_back(&KeyMap.Quit);
  }
  return Styles.Help.Render(ShortHelp(keys));
}

std::string List::View() const {
  std::vector<std::string> sections;
  // The bar is also kept for a hidden title when a filter could be typed, so starting one does not
  // push the items down.
  if (showTitle_ || (showFilter_ && filteringEnabled_)) sections.push_back(TitleView());
  if (showStatusBar_) sections.push_back(StatusView());
  sections.push_back(ItemsView());
  if (showPagination_) sections.push_back(PaginationView());
  if (showHelp_) sections.push_back(HelpView());
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += '\n';
    out += sections[i];
  }
  return out;
}

}  // namespace tolva::widgets

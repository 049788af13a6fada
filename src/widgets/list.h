// List: items drawn by an item delegate, a page at a time, with a title, a status bar that
// counts the items by name ("3 repos"), a page indicator and a short help line. Typing "/"
// starts a filter: the items whose filter value holds the typed characters in order (case
// ignored) remain, best match first. A parent can also set the filter text itself, and remove
// any key binding it wants for its own use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "styling/style.h"
#include "term/commands.h"
#include "widgets/fuzzy.h"
#include "widgets/key_binding.h"
#include "widgets/paginator.h"
#include "widgets/textarea.h"

namespace tolva::widgets {

class ListItem {
 public:
  virtual ~ListItem() = default;
  // The text the filter matches against.
  virtual std::string FilterValue() const = 0;
};
using ListItemPtr = std::shared_ptr<const ListItem>;

class List;

// Draws the items of a list and may act on the list's messages.
class ItemDelegate {
 public:
  virtual ~ItemDelegate() = default;
  // Lines one item takes.
  virtual int Height() const = 0;
  // Empty lines between two items.
  virtual int Spacing() const = 0;
  // Called with every message the list gets, after the list has handled it.
  virtual term::Cmd Update(const term::Msg& msg, List& list) = 0;
  // Appends item `index` (its position among the visible items) to `out`; no trailing newline.
  virtual void Render(std::string& out, const List& list, int index, const ListItem& item) const = 0;
};

enum class FilterState { Unfiltered, Filtering, FilterApplied };

struct ListKeyMap {
  KeyBinding CursorUp{{"up", "k"}, "↑/k", "up"};
  KeyBinding CursorDown{{"down", "j"}, "↓/j", "down"};
  KeyBinding PrevPage{{"left", "h", "pgup", "b", "u"}, "←/h/pgup", "prev page"};
  KeyBinding NextPage{{"right", "l", "pgdown", "f", "d"}, "→/l/pgdn", "next page"};
  KeyBinding GoToStart{{"home", "g"}, "g/home", "go to start"};
  KeyBinding GoToEnd{{"end", "G"}, "G/end", "go to end"};
  KeyBinding Filter{{"/"}, "/", "filter"};
  KeyBinding ClearFilter{{"esc"}, "esc", "clear filter"};
  KeyBinding CancelWhileFiltering{{"esc"}, "esc", "cancel"};
  KeyBinding AcceptWhileFiltering{{"enter", "tab", "shift+tab", "up", "down"}, "enter", "apply filter"};
  KeyBinding Quit{{"q", "esc"}, "q", "quit"};
  KeyBinding ForceQuit{{"ctrl+c"}};
};

struct ListStyles {
  styling::Style TitleBar = styling::Style().Padding(0, 0, 1, 2);
  styling::Style Title = styling::Style().Background("62").Foreground("230").Padding(0, 1);
  styling::Style StatusBar = styling::Style().Foreground("245").Padding(0, 0, 1, 2);
  styling::Style NoItems = styling::Style().Foreground("240");
  styling::Style Pagination = styling::Style().PaddingLeft(2);
  styling::Style Help = styling::Style().Foreground("241").Padding(1, 0, 0, 2);
  styling::Style FilterPrompt = styling::Style().Foreground("#ECFD65");
};

class List {
 public:
  List(std::vector<ListItemPtr> items, std::shared_ptr<ItemDelegate> delegate, int width, int height);

  std::string Title = "List";
  ListKeyMap KeyMap;
  ListStyles Styles;

  const std::vector<ListItemPtr>& Items() const { return items_; }
  // Replaces the items (null ones are left out); an applied filter is applied to the new ones.
  void SetItems(std::vector<ListItemPtr> items);
  void SetDelegate(std::shared_ptr<ItemDelegate> delegate);
  // The items shown: the matches of the filter, best first, while one is set; otherwise all.
  std::vector<ListItemPtr> VisibleItems() const;
  int VisibleCount() const;
  // Byte offsets of the filter's characters in a visible item's filter value (for highlighting);
  // empty without a filter.
  std::vector<int> MatchesForItem(int index) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }

  void SetFilteringEnabled(bool on);
  bool FilteringEnabled() const { return filteringEnabled_; }
  void SetShowFilter(bool on) { showFilter_ = on; Relayout(); }
  void SetShowTitle(bool on) { showTitle_ = on; Relayout(); }
  void SetShowStatusBar(bool on) { showStatusBar_ = on; Relayout(); }
  void SetShowPagination(bool on) { showPagination_ = on; Relayout(); }
  void SetShowHelp(bool on) { showHelp_ = on; Relayout(); }
  void SetStatusBarItemName(std::string singular, std::string plural);
  // Which items the status bar counts; all of them when empty (a list with entries that are
  // actions rather than things, such as "add one", leaves those out).
  std::function<bool(const ListItem&)> CountsInStatus;

  Paginator& Pages() { return paginator_; }
  const Paginator& Pages() const { return paginator_; }
  // Position of the cursor among the visible items: page × items per page + cursor.
  int Index() const;
  // Position of the cursor on its page.
  int Cursor() const { return cursor_; }
  // The item under the cursor, or null when nothing is visible.
  ListItemPtr SelectedItem() const;
  // Puts the cursor on visible item `index`.
  void Select(int index);
  void ResetSelected() { Select(0); }
  void CursorUp();
  void CursorDown();
  void PrevPage();
  void NextPage();
  void GoToStart() { Select(0); }
  void GoToEnd() { Select(VisibleCount() - 1); }

  FilterState GetFilterState() const { return filterState_; }
  std::string FilterValue() const { return filterInput_.Value(); }
  bool SettingFilter() const { return filterState_ == FilterState::Filtering; }
  bool IsFiltered() const { return filterState_ == FilterState::FilterApplied; }
  // Filters at once with `text` and puts the cursor on the best match; "" shows every item.
  void SetFilterText(std::string_view text);
  // Back to every item, no filter.
  void ResetFilter();

  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

 private:
  void Relayout();
  void ApplyFilter();
  void ClampCursor();
  term::Cmd HandleBrowsing(const term::KeyMsg& key);
  term::Cmd HandleFiltering(const term::KeyMsg& key);
  std::string TitleView() const;
  std::string StatusView() const;
  std::string ItemsView() const;
  std::string PaginationView() const;
  std::string HelpView() const;

  std::vector<ListItemPtr> items_;
  std::vector<std::string> filterValues_;  // of items_, taken once: items do not change
  std::shared_ptr<ItemDelegate> delegate_;
  std::vector<FuzzyMatch> matches_;  // while filtered: the visible items, best first
  TextArea filterInput_;
  Paginator paginator_;
  FilterState filterState_ = FilterState::Unfiltered;
  std::string singular_ = "item", plural_ = "items";
  int width_ = 0, height_ = 0;
  int cursor_ = 0;
  bool filteringEnabled_ = true, showFilter_ = true, showTitle_ = true, showStatusBar_ = true;
  bool showPagination_ = true, showHelp_ = true;
};

}  // namespace tolva::widgets

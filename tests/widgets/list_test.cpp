/*
 * Builds small lists of named items, feeds them key messages through Update and checks the cursor,
 * the visible items and the drawn screen. Fruits makes the items and Arrow draws each on one line,
 * so the expected screens can be written out by hand. FruitList combines the two into the
 * five-item list that many of the cases start from. Tests that compare whole screens first switch
 * the shared default profile to plain text, since View would otherwise be free to add colour
 * escapes.
 */
#include "widgets/list.h"

#include <gtest/gtest.h>

#include "widgets/keys.h"

namespace tolva::widgets {
namespace {

using testing::Key;
using testing::Rune;
using testing::Type;

struct Fruit : ListItem {
  explicit Fruit(std::string n) : name(std::move(n)) {}
  std::string FilterValue() const override { return name; }
  std::string name;
};

// One line an item and no gap, so the number of items on a page equals the lines left for items.
// The counter lets a test see how many messages the list passed on.
struct Arrow : ItemDelegate {
  int Height() const override { return 1; }
  int Spacing() const override { return 0; }
  term::Cmd Update(const term::Msg&, List&) override {
    ++updates;
    return nullptr;
  }
  void Render(std::string& out, const List& list, int index, const ListItem& item) const override {
    // The cast is unchecked: it holds because Fruits is what fills every list drawn with this
    // delegate. The index counts visible items, not all items, so the marker stays right while a
    // filter is on.
    out += (index == list.Index() ? "> " : "  ") + static_cast<const Fruit&>(item).name;
  }
  int updates = 0;
};

std::vector<ListItemPtr> Fruits(std::vector<std::string> names) {
  std::vector<ListItemPtr> items;
  for (auto& n : names) items.push_back(std::make_shared<Fruit>(std::move(n)));
  return items;
}

// A null pointer gets a printable name, so a failed comparison shows text instead of crashing the
// test.
std::string NameOf(const ListItemPtr& item) { return item ? static_cast<const Fruit&>(*item).name : "(none)"; }

// Help is off because its lines would take room from the items and change the page size the tests
// count on.
List FruitList(int height = 8) {
  List l(Fruits({"apple", "banana", "cherry", "date", "elderberry"}), std::make_shared<Arrow>(), 30, height);
  l.Title = "Fruits";
  l.SetStatusBarItemName("fruit", "fruits");
  l.SetShowHelp(false);
  return l;
}

TEST(ListTest, TitleStatusItemsAndPages) {
  testing::PlainScreens();
  List l = FruitList();
  // Of 8 lines the title takes 2, the status bar 2 and the page dots 1, which leaves 3 for items.
  EXPECT_EQ(l.Pages().PerPage(), 3);
  EXPECT_EQ(l.View(),
            "   Fruits \n"
            "          \n"
            "  5 fruits\n"
            "          \n"
            "> apple\n"
            "  banana\n"
            "  cherry\n"
            "  •○");
  // Three steps take the cursor from 0 to 3, the first item of the second page, so the page turns
  // by itself. Pages count from 0.
  l.Update(Key("down"));
  l.Update(Key("down"));
  l.Update(Key("down"));
  EXPECT_EQ(l.Index(), 3);
  EXPECT_EQ(l.Pages().Page(), 1);
  EXPECT_EQ(l.View(),
            "   Fruits \n"
            "          \n"
            "  5 fruits\n"
            "          \n"
            "> date\n"
            "  elderberry\n"
            "\n"
            "  ○•");
}

struct NavCase {
  const char* name;
  std::vector<term::Msg> keys;
  int index;
};

// Five items at three a page put indexes 0 to 2 on the first page and 3 to 4 on the second. A page
// key keeps the row within the page: from index 2, the next page would give 5, which is past the
// end and becomes 4.
TEST(ListTest, NavigationKeys) {
  const NavCase cases[] = {
      {"down", {Key("down")}, 1},
      {"j j k", {Rune("j"), Rune("j"), Rune("k")}, 1},
      {"up at the start", {Key("up")}, 0},
      {"down past the page", {Key("down"), Key("down"), Key("down")}, 3},
      {"up back onto the first page", {Key("down"), Key("down"), Key("down"), Key("up")}, 2},
      {"down past the end", {Key("end"), Key("down")}, 4},
      {"next page", {Key("right")}, 3},
      {"next page keeps the cursor on an item", {Key("down"), Key("down"), Key("pgdown")}, 4},
      {"prev page", {Key("right"), Key("left")}, 0},
      {"end then home", {Rune("G"), Rune("g")}, 0},
  };
  for (const auto& c : cases) {
    // Every case gets a new list, so no cursor position carries over from the case before.
    List l = FruitList();
    for (const auto& k : c.keys) l.Update(k);
    EXPECT_EQ(l.Index(), c.index) << c.name;
    // With no filter on, the selected item must be the visible item at the cursor's index.
    EXPECT_EQ(NameOf(l.SelectedItem()), NameOf(l.VisibleItems()[static_cast<size_t>(c.index)])) << c.name;
  }
}

TEST(ListTest, TypedFilterNarrowsBestFirst) {
  testing::PlainScreens();
  // One line more than usual makes the page 4 items long, so all four matches fit and the line for
  // page dots stays empty.
  List l = FruitList(9);
  // Moves the cursor off 0 first; otherwise the later check that filtering sends it back to 0
  // would prove nothing.
  l.Update(Key("down"));
  l.Update(Rune("/"));
  EXPECT_TRUE(l.SettingFilter());
  Type(l, "e");
  std::vector<std::string> names;
  for (const auto& item : l.VisibleItems()) names.push_back(NameOf(item));
  // Only banana has no e. The order agrees with how early the first e comes: position 0 in
  // elderberry, 2 in cherry, 3 in date and 4 in apple.
  EXPECT_EQ(names, (std::vector<std::string>{"elderberry", "cherry", "date", "apple"}));
  EXPECT_EQ(l.Index(), 0) << "the cursor goes to the best match";
  EXPECT_EQ(l.View(),
            "  Filter: e                   \n"
            "                              \n"
            "  4 fruits\n"
            "          \n"
            "> elderberry\n"
            "  cherry\n"
            "  date\n"
            "  apple\n"
            "");
  // Typing adds to the filter, which is now "elb". Its letters need only appear in order:
  // elderberry has them at 0, 1 and 5.
  Type(l, "lb");
  EXPECT_EQ(l.VisibleCount(), 1);
  // Enter accepts the filter: the title comes back in place of the input, and the status bar
  // counts the 5 - 1 = 4 hidden items.
  l.Update(Key("enter"));
  EXPECT_TRUE(l.IsFiltered());
  EXPECT_EQ(l.FilterValue(), "elb");
  EXPECT_EQ(l.View(),
            "   Fruits \n"
            "          \n"
            "  “elb” 1 fruit • 4 filtered\n"
            "                            \n"
            "> elderberry\n"
            "\n"
            "\n"
            "\n"
            "");
  // With an accepted filter, esc clears it and brings all five items back.
  l.Update(Key("esc"));
  EXPECT_FALSE(l.IsFiltered());
  EXPECT_EQ(l.VisibleCount(), 5);
}

TEST(ListTest, FilterCanBeCancelledAndNothingMatched) {
  testing::PlainScreens();
  List l = FruitList();
  l.Update(Rune("/"));
  Type(l, "zz");
  EXPECT_EQ(l.VisibleCount(), 0);
  // With nothing visible there is no item under the cursor, so callers must be ready for null.
  EXPECT_EQ(l.SelectedItem(), nullptr);
  std::string view = l.View();
  EXPECT_NE(view.find("  Nothing matched"), std::string::npos) << view;
  EXPECT_NE(view.find("No fruits."), std::string::npos) << view;
  l.Update(Key("esc"));
  EXPECT_EQ(l.GetFilterState(), FilterState::Unfiltered);
  EXPECT_EQ(l.VisibleCount(), 5);
  // Accepting an empty filter leaves the list unfiltered.
  l.Update(Rune("/"));
  l.Update(Key("enter"));
  EXPECT_EQ(l.GetFilterState(), FilterState::Unfiltered);
}

TEST(ListTest, FilterSetFromOutside) {
  List l = FruitList();
  // Switching filtering off only stops the key from opening the input; SetFilterText below still
  // narrows the list.
  l.SetFilteringEnabled(false);
  l.SetShowFilter(false);
  l.Update(Rune("/"));
  EXPECT_FALSE(l.SettingFilter()) << "typing does not start a filter";
  l.Update(Key("down"));
  l.SetFilterText("ry");
  EXPECT_EQ(l.Index(), 0);
  EXPECT_EQ(NameOf(l.SelectedItem()), "cherry");
  EXPECT_EQ(l.VisibleCount(), 2);
  // In cherry the letters r, r, y stand at 3, 4 and 5. The match takes the second r, next to the
  // y, rather than the first one found.
  EXPECT_EQ(l.MatchesForItem(0), (std::vector<int>{4, 5})) << "where the filter's characters are, to highlight them";
  // The filter text outlives the items it was set on: berry contains "ry" and kiwi does not.
  l.SetItems(Fruits({"berry", "kiwi"}));
  EXPECT_EQ(l.VisibleCount(), 1) << "new items are filtered too";
  // An empty text removes the filter, so both new items show.
  l.SetFilterText("");
  EXPECT_EQ(l.VisibleCount(), 2);
}

TEST(ListTest, KeyBindingsCanBeRemoved) {
  List l = FruitList();
  // Update does not quit by itself; it returns a command, and running that command gives the quit
  // message.
  term::Cmd quit = l.Update(Rune("q"));
  ASSERT_NE(quit, nullptr);
  EXPECT_TRUE(quit().is<term::QuitMsg>());
  l.KeyMap.Quit.Unbind();
  l.KeyMap.NextPage.SetEnabled(false);
  l.KeyMap.GoToEnd.Unbind();
  // Once the binding is gone, neither q nor esc yields a command.
  EXPECT_EQ(l.Update(Rune("q")), nullptr);
  EXPECT_EQ(l.Update(Key("esc")), nullptr);
  l.Update(Key("right"));
  l.Update(Key("end"));
  // Had either the disabled or the unbound key still worked, the cursor would have left 0.
  EXPECT_EQ(l.Index(), 0);
  // Ctrl+c is not part of the Quit binding, so a way out remains after that binding is removed.
  term::Cmd force = l.Update(Key("ctrl+c"));
  ASSERT_NE(force, nullptr);
  EXPECT_TRUE(force().is<term::QuitMsg>());
}

TEST(ListTest, DelegateSeesEveryMessage) {
  auto delegate = std::make_shared<Arrow>();
  List l(Fruits({"a"}), delegate, 20, 10);
  l.Update(Key("down"));
  // The message need not be a key: a plain int reaches the delegate as well, which makes two
  // updates.
  l.Update(term::Msg(7));
  EXPECT_EQ(delegate->updates, 2);
}

TEST(ListTest, StatusBarNamesAndEmptyList) {
  testing::PlainScreens();
  List l(Fruits({"kiwi"}), std::make_shared<Arrow>(), 20, 6);
  l.SetStatusBarItemName("repo", "repos");
  l.SetShowTitle(false);
  l.SetShowFilter(false);
  l.SetShowPagination(false);
  l.SetShowHelp(false);
  // The status bar takes 2 of the 6 lines, and blank lines fill what the single item leaves, so
  // the height stays constant.
  EXPECT_EQ(l.View(), "  1 repo\n        \n> kiwi\n\n\n");
  // A null item is dropped on the way in, so the list ends up empty and uses the plural name in
  // both places.
  l.SetItems({nullptr});
  EXPECT_EQ(l.Items().size(), 0u);
  EXPECT_EQ(l.View(), "  No repos\n          \nNo repos.\n\n\n");
}

TEST(ListTest, HelpLineFollowsTheBindings) {
  testing::PlainScreens();
  List l = FruitList();
  l.SetShowHelp(true);
  // Wide enough for the help entries checked below to stand on one line.
  l.SetSize(60, 12);
  std::string view = l.View();
  EXPECT_NE(view.find("↑/k up • ↓/j down • / filter • q quit"), std::string::npos) << view;
  l.KeyMap.Quit.Unbind();
  l.SetFilteringEnabled(false);
  view = l.View();
  // Checking the end of the screen proves that the filter and quit entries are gone, not merely
  // moved further along.
  EXPECT_TRUE(view.ends_with("\n  ↑/k up • ↓/j down")) << view;
}

// Two lines an item, a blank line between items.
struct TallDelegate : Arrow {
  int Height() const override { return 2; }
  int Spacing() const override { return 1; }
  void Render(std::string& out, const List& list, int index, const ListItem& item) const override {
    // The cursor marker goes on the first line only; the second is indented by hand.
    Arrow::Render(out, list, index, item);
    out += "\n    (fruit)";
  }
};

TEST(ListTest, TallItemsWithSpacing) {
  testing::PlainScreens();
  List l(Fruits({"apple", "banana", "cherry"}), std::make_shared<TallDelegate>(), 20, 7);
  l.SetShowTitle(false);
  l.SetShowFilter(false);
  l.SetShowStatusBar(false);
  l.SetShowHelp(false);
  // Two items of 2 lines with 1 blank between them need 5 lines; a third would bring that to 8.
  EXPECT_EQ(l.Pages().PerPage(), 2) << "six lines hold two items of three";
  EXPECT_EQ(l.View(), "> apple\n    (fruit)\n\n  banana\n    (fruit)\n  •○");
  l.Update(Key("down"));
  l.Update(Key("down"));
  EXPECT_EQ(l.View(), "> cherry\n    (fruit)\n\n\n\n  ○•");
}

TEST(ListTest, ManyPagesShowAsNumbers) {
  testing::PlainScreens();
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("item " + std::to_string(i));
  // At 3 items a page, 100 items need 34 pages. That many dots cannot fit in 12 columns, so the
  // page is shown as a number.
  List l(Fruits(names), std::make_shared<Arrow>(), 12, 8);
  l.SetShowHelp(false);
  EXPECT_EQ(l.Pages().TotalPages(), 34);
  l.Update(Key("right"));
  std::string view = l.View();
  // Takes the text after the last line break, which is the page line. The number shown counts from
  // 1, so one step right reads 2.
  EXPECT_EQ(view.substr(view.rfind('\n') + 1), "  2/34");
}

}  // namespace
}  // namespace tolva::widgets

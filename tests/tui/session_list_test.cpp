/*
 * Feeds rows, search texts and cursor moves to a sessionList and checks which table rows come out.
 * setRows and filter rebuild the rows: sessions that match the search are grouped by repository,
 * and rowIndexToDataIdx maps a table row back to the index of its session, with -1 for a header.
 * The cursor counts table rows, headers included, while position and shownCount count sessions.
 * Across a rebuild the cursor follows its session by ID as long as that session is still shown.
 */
#include "tui/table/session_list.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tui/table_testing.h"

namespace tolva::tui {
namespace {

TEST(SessionList, GroupsUnderAHeaderPerRepositoryInOrderOfFirstAppearance) {
  sessionList list;
  list.setRows({Row("a1", "acme/a", "first"), Row("b1", "acme/b", "second"), Row("a2", "acme/a", "third")}, "");
  // Session 2 joins session 0 under acme/a although session 1 came between them; acme/b follows
  // with its own header and session 1.
  EXPECT_EQ(list.rowIndexToDataIdx(), (std::vector<int>{-1, 0, 2, -1, 1}));
  ASSERT_EQ(list.tableRows().size(), 5u);
  EXPECT_EQ(list.tableRows()[0][1], "  # acme/a");
  EXPECT_EQ(list.tableRows()[3][1], "  # acme/b");
  EXPECT_EQ(list.cursor(), 1) << "the cursor starts on the first session, not on its header";
  EXPECT_EQ(list.selected()->ID, "a1");
}

TEST(SessionList, OneRepositoryOrNoneMeansNoHeaders) {
  sessionList list;
  list.setRows({Row("x1", "", "one"), Row("x2", "", "two")}, "");
  EXPECT_EQ(list.rowIndexToDataIdx(), (std::vector<int>{0, 1}));
  EXPECT_EQ(list.tableRows()[0][2], "unknown");
  // An empty repository name counts as a repository of its own, so beside acme/y it gets a header.
  list.setRows({Row("x1", "", "one"), Row("y1", "acme/y", "two")}, "");
  EXPECT_EQ(list.tableRows()[0][1], "  # unknown");
}

TEST(SessionList, MovesStepOverHeaderRows) {
  // rows: 0 #a, 1 a1, 2 a2, 3 #b, 4 b1, 5 #c, 6 c1
  sessionList list;
  list.setRows({Row("a1", "acme/a", "1"), Row("b1", "acme/b", "2"), Row("a2", "acme/a", "3"), Row("c1", "acme/c", "4")}, "");
  using move = sessionList::move;
  // The steps share one cursor, each going on from where the last one ended. Up from row 1 meets
  // only the header and stays. PageUp by 5 goes from row 6 to row 1, and a page of 0 still moves
  // one row: from 4 to 5, which is a header, so on to 6.
  const struct {
    move m;
    int page, cursor;
  } steps[] = {{move::Up, 5, 1},       {move::Down, 5, 2},   {move::Down, 5, 4}, {move::Down, 5, 6},
               {move::Down, 5, 6},     {move::Up, 5, 4},     {move::Up, 5, 2},   {move::Home, 5, 1},
               {move::End, 5, 6},      {move::PageUp, 5, 1}, {move::PageDown, 5, 6}, {move::PageUp, 2, 4},
               {move::PageDown, 0, 6}};
  for (const auto& s : steps) {
    list.moveCursor(s.m, s.page);
    EXPECT_EQ(list.cursor(), s.cursor) << static_cast<int>(s.m) << " page " << s.page;
    EXPECT_FALSE(list.isHeader(list.cursor()));
  }
  EXPECT_EQ(list.position(), 4);
  EXPECT_EQ(list.shownCount(), 4);
}

TEST(SessionList, FilterTermsSplitAtSingleSpaces) {
  std::vector<taskTableRow> rows = {Row("1", "r/r", "Fix the parser"), Row("2", "r/r", "Login page"),
                                    Row("3", "r/r", "Other thing"), Row("4", "r/r", "Émile's notes")};
  // The terms are alternatives: "fix login" keeps row 0 for the first word and row 1 for the
  // second. Case is ignored, also for É. Only a wholly empty text keeps the full list.
  struct Case {
    const char* text;
    std::vector<int> want;
  } cases[] = {
      {"fix login", {0, 1}},
      // An empty term, wherever a space leaves one, matches nothing: a space never widens the rows.
      {"fix ", {0}},
      {" fix", {0}},
      {"fix  login", {0, 1}},
      {"fix login ", {0, 1}},
      {" ", {}},
      {"   ", {}},
      {"FIX", {0}},
      {"émile", {3}},
      {"nothing here", {}},
      {"", {0, 1, 2, 3}},
  };
  sessionList list;
  // The rows share one repository, so there are no headers and the row mapping equals the list of
  // matches.
  list.setRows(rows, "");
  for (const auto& c : cases) {
    EXPECT_EQ(MatchingSessions(rows, c.text), c.want) << c.text;
    list.filter(c.text);
    EXPECT_EQ(list.rowIndexToDataIdx(), c.want) << c.text;
  }
  list.filter("nothing");
  EXPECT_EQ(list.selected(), nullptr);
  EXPECT_EQ(list.shownCount(), 0);
}

// Typing on past a word, space first, keeps the rows and the cursor on the session the user
// was on, so enter acts on a row that matches what was typed.
TEST(SessionList, ASpaceAfterAWordKeepsTheRowsAndTheCursor) {
  std::vector<taskTableRow> rows;
  for (int i = 0; i < 50; ++i) {
    // Sessions 7, 27 and 47 match, so one step down from the first lands on s27.
    rows.push_back(Row(fmt::format("s{:02}", i), "acme/a", i % 20 == 7 ? fmt::format("hello {}", i) : "other work"));
  }
  sessionList list;
  list.setRows(rows, "");
  list.filter("hello");
  ASSERT_EQ(list.shownCount(), 3);
  list.moveCursor(sessionList::move::Down, 1);
  ASSERT_EQ(list.selected()->ID, "s27");
  for (const char* typed : {"hello ", "hello  ", " hello"}) {
    list.filter(typed);
    EXPECT_EQ(list.shownCount(), 3) << '"' << typed << '"';
    EXPECT_EQ(list.selected()->ID, "s27") << '"' << typed << '"';
  }
}

TEST(SessionList, AReloadAndARefreshKeepTheSearchAndTheCursorsSession) {
  sessionList list;
  list.setRows({Row("a1", "acme/a", "alpha"), Row("b1", "acme/a", "beta one"), Row("b2", "acme/a", "beta two")}, "beta");
  list.moveCursor(sessionList::move::Down, 1);
  ASSERT_EQ(list.selected()->ID, "b2");
  // The two matches swap places, so b2 moves from the second row shown to the first and the cursor
  // has to move with it.
  list.setRows({Row("n1", "acme/a", "new"), Row("b2", "acme/a", "beta two"), Row("b1", "acme/a", "beta one")}, "beta");
  EXPECT_EQ(list.rowIndexToDataIdx(), (std::vector<int>{1, 2}));
  EXPECT_EQ(list.selected()->ID, "b2");
  list.refresh("beta");
  EXPECT_EQ(list.selected()->ID, "b2");
  list.setRows({Row("b1", "acme/a", "beta one")}, "beta");
  EXPECT_EQ(list.selected()->ID, "b1") << "its session gone, the cursor stays within the rows";
}

}  // namespace
}  // namespace tolva::tui

// The session table in a real terminal against the local service, at the sizes people use: a
// space in the search never widens it, and "patch diff" refuses a session of another repository
// (or of none) the way `remote pull --apply` does, before asking, writing nothing.
#include <thread>

#include "interface_fixture.h"

using namespace tolva::e2e;
namespace fs = std::filesystem;

namespace {

// The descriptions' first words, which a description column 20 cells wide still shows.
const char* kWidgets = "Add a spinner";    // acme/widgets
const char* kLegacy = "Upgrade flask";     // acme/legacy-api
const char* kNoRepo = "Sketch a README";   // no repository

class Table : public Interface, public ::testing::WithParamInterface<TermSize> {
 protected:
  // Types `search` into the search box and waits until `hidden` is gone and `shown` is there.
  bool Search(const std::string& search, const std::string& shown, const std::string& hidden) {
    tmux_->Literal(search);
    return tmux_->WaitFor([&](const std::string& s) {
      return s.find(shown) != std::string::npos && s.find(hidden) == std::string::npos;
    });
  }

  // Waits until the terminal, its scroll-back included, shows `text` (joined where it wrapped).
  bool Printed(const std::string& text) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15); std::chrono::steady_clock::now() < end;) {
      std::string all = tmux_->WithHistory();
      std::erase(all, '\n');
      if (all.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void ClearSearch(size_t n) {
    for (size_t i = 0; i < n; ++i) tmux_->Keys({"BSpace"});
  }
};

}  // namespace

TEST_P(Table, ASpaceInTheSearchNeverWidensIt) {
  StartAt(GetParam());
  ASSERT_TRUE(Shows(kWidgets));
  for (const std::string search : {"flask ", " flask", "flask  "}) {
    SCOPED_TRACE('"' + search + '"');
    ASSERT_TRUE(Search(search, kLegacy, kWidgets)) << tmux_->Screen();
    // The next background listing keeps it so.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    std::string screen = tmux_->Screen();
    EXPECT_EQ(screen.find(kWidgets), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Print the version"), std::string::npos) << screen;
    tmux_->Keys({"Enter"});
    ASSERT_TRUE(Shows("task:pull"));
    EXPECT_TRUE(Shows("Session ID: " + TaskId(kLegacy))) << "enter acts on the row that matches";
    tmux_->Keys({"Escape"});
    ASSERT_TRUE(Shows("enter: select session"));
    ClearSearch(search.size());
    ASSERT_TRUE(Shows(kWidgets));
  }
  // The terms stay OR-ed.
  ASSERT_TRUE(Search("flask version", kLegacy, kWidgets)) << tmux_->Screen();
  EXPECT_TRUE(Shows("Print the version"));
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

TEST_P(Table, PatchDiffOfAnotherRepositorysSessionIsRefusedBeforeAsking) {
  fs::path checkout = Clone("acme/widgets", "widgets");
  StartAt(GetParam(), "", checkout.string());
  ASSERT_TRUE(Shows(kWidgets));
  const struct {
    const char* search;
    const char* shown;
    std::string refused;
  } cases[] = {
      {"flask", kLegacy, "The session was created for 'acme/legacy-api'"},
      {"README", kNoRepo, "The session was created for ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    ASSERT_TRUE(Search(c.search, c.shown, kWidgets)) << tmux_->Screen();
    tmux_->Keys({"Enter"});
    ASSERT_TRUE(Shows("task:pull"));
    tmux_->Keys({"Enter"});
    ASSERT_TRUE(Shows("patch diff"));
    tmux_->Keys({"Down", "Enter"});
    // Printed above the table; at 80x24 its first lines scroll above the pane.
    ASSERT_TRUE(Printed("Repository mismatch: " + c.refused)) << tmux_->WithHistory();
    EXPECT_TRUE(Printed("you are in 'acme/widgets'.")) << tmux_->WithHistory();
    EXPECT_TRUE(Printed("You must be in the same repository or a fork of it to apply patches."));
    EXPECT_TRUE(Shows("enter: select action | esc: go back")) << "back on the pull options";
    std::string screen = tmux_->Screen();
    EXPECT_EQ(screen.find("(y/n)"), std::string::npos) << "nothing asked\n" << screen;
    EXPECT_EQ(Git({"status", "--porcelain"}, checkout.string()), "") << "nothing written";
    tmux_->Keys({"Escape"});
    ASSERT_TRUE(Shows("task:open"));
    tmux_->Keys({"Escape"});
    ASSERT_TRUE(Shows("enter: select session"));
    ClearSearch(std::string(c.search).size());
  }
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Table, ::testing::Values(TermSize{80, 24}, TermSize{200, 60}), SizeName);

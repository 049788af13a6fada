// "?" on the session table in a real terminal against the local service: the keys of the table
// are listed, and esc brings back the table as it was, cursor included.
#include <regex>

#include "interface_fixture.h"

using namespace tolva::e2e;

namespace {

class KeyHelp : public Interface, public ::testing::WithParamInterface<TermSize> {
 protected:
  // The id the options screen names in full.
  std::string ShownSessionID() {
    static const std::regex id("Session ID: (\\S+)");
    std::string found;
    tmux_->WaitFor([&](const std::string& screen) {
      std::smatch m;
      if (std::regex_search(screen, m, id)) found = m[1].str();
      return !found.empty();
    });
    return found;
  }
};

}  // namespace

TEST_P(KeyHelp, QuestionMarkListsTheTablesKeysAndEscReturnsToTheSameTable) {
  StartAt(GetParam());
  ASSERT_TRUE(Shows("# acme/widgets"));
  // The session under the cursor after one step down.
  tmux_->Keys({"Down", "Enter"});
  std::string chosen = ShownSessionID();
  ASSERT_FALSE(chosen.empty());
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("Search sessions or type / to use commands"));

  tmux_->Literal("?");
  ASSERT_TRUE(Shows("Keys of the session table"));
  std::string help = tmux_->Screen();
  for (const char* line : {"ctrl+r     refresh", "ctrl+d     delete", "enter      select session", "?/esc: close help"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line << " in\n" << help;
  }
  EXPECT_EQ(help.find("Search sessions"), std::string::npos) << help;
  tmux_->Keys({"Down", "Down"});  // nothing while the help is open

  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("Search sessions or type / to use commands"));
  EXPECT_EQ(tmux_->Screen().find("Keys of the session table"), std::string::npos);
  tmux_->Keys({"Enter"});
  EXPECT_EQ(ShownSessionID(), chosen) << "the cursor is where it was before the help";
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("Search sessions"));
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeyHelp, ::testing::Values(TermSize{80, 24}, TermSize{200, 60}), SizeName);

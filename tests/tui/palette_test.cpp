/*
 * Checks the slash-command palette at three levels: the command lists alone, a slashCmdsView fed
 * by hand, and the palette inside a whole model from InitialModel. Being signed in means here that
 * attr_.RequestConfig.Client is set, so SignIn runs before a view or model is built, and a test
 * signs out by putting the pointer back to null. Rendered text is compared as plain characters,
 * which is why the fixture switches styling to the Ascii profile first.
 */
#include "tui/palette.h"

#include <gtest/gtest.h>

#include "styling/ansi.h"
#include "styling/profile.h"
#include "testing/fake_http.h"
#include "testing/headless.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

using tolva::testing::Headless;
using tolva::testing::TrimLines;

// The cast is to a reference, so an item that is not a slashCmd throws std::bad_cast and fails the
// test instead of being skipped.
std::vector<std::string> Titles(const std::vector<widgets::ListItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(dynamic_cast<const slashCmd&>(*i).Title());
  return out;
}

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    styling::SetDefaultProfile(styling::Profile::Ascii);
    attr_.Theme = theme::DarkTheme();
  }
  void TearDown() override { ClearSharedAttr(); }
  void SignIn() { attr_.RequestConfig.Client = std::make_shared<tolva::testing::FakeHttpClient>(); }

  SharedAttr attr_;
};

TEST_F(PaletteTest, CommandListsByModeAndSignInState) {
  // The first argument is the sign-in state, the second the conversation mode, which adds /remote
  // and /clear (WIP). Signed out, the commands that need an account sink to the end while both
  // halves keep their order: /new /login /logout /lucky /tolva becomes /login /lucky /tolva, then
  // /new /logout.
  EXPECT_EQ(Titles(cmdsToListItems(true, false)), (std::vector<std::string>{"/new", "/login", "/logout", "/lucky", "/tolva"}));
  EXPECT_EQ(Titles(cmdsToListItems(false, false)), (std::vector<std::string>{"/login", "/lucky", "/tolva", "/new", "/logout"}));
  EXPECT_EQ(Titles(cmdsToListItems(true, true)),
            (std::vector<std::string>{"/remote", "/new", "/clear (WIP)", "/lucky", "/tolva", "/login", "/logout"}));
  EXPECT_EQ(Titles(cmdsToListItems(false, true)),
            (std::vector<std::string>{"/clear (WIP)", "/lucky", "/tolva", "/login", "/remote", "/new", "/logout"}));
}

TEST_F(PaletteTest, ItemsShowTheCursorAndTheSignInMark) {
  SignIn();
  slashCmdsView palette(attr_, false);
  std::string view = TrimLines(styling::Strip(palette.View()));
  // Titles are padded to the longest one plus four cells, here /logout with 7 + 4 = 11, so the
  // descriptions line up apart from the two cells the cursor mark takes.
  EXPECT_NE(view.find("> /new       Create a new Tolva session in a remote VM"), std::string::npos) << view;
  EXPECT_NE(view.find("/login     Login your Halvic account to use Tolva"), std::string::npos) << view;
  EXPECT_NE(view.find("Available commands"), std::string::npos);
  EXPECT_EQ(palette.list.Height(), 11);

  attr_.RequestConfig.Client = nullptr;
  slashCmdsView out(attr_, false);
  std::string signedOut = TrimLines(styling::Strip(out.View()));
  EXPECT_NE(signedOut.find("/logout    Logout your Halvic account (Login required)"), std::string::npos) << signedOut;
  EXPECT_NE(signedOut.find("> /login"), std::string::npos);
}

TEST_F(PaletteTest, FilteringChoosingAndRefusing) {
  SignIn();
  slashCmdsView palette(attr_, false);
  tolva::testing::ScreenModel model(palette);
  Headless screen(model);
  palette.OnInputChange("/lo");
  auto visible = Titles(palette.list.VisibleItems());
  EXPECT_NE(std::find(visible.begin(), visible.end(), "/login"), visible.end());
  EXPECT_NE(std::find(visible.begin(), visible.end(), "/logout"), visible.end());

  palette.OnInputChange("/zzzz");
  EXPECT_EQ(palette.list.VisibleCount(), 0);
  // The trailing call runs the command that Update returns, which is what yields the message.
  term::Msg chosen = palette.Update(term::NamedKey("enter"))();
  ASSERT_TRUE(chosen.is<slashCmdChosenMsg>());
  EXPECT_EQ(chosen.as<slashCmdChosenMsg>()->cmd, nothingCommand()) << "nothing visible: the no-op";
  EXPECT_EQ(palette.list.VisibleCount(), 5) << "choosing clears the filter";

  palette.OnInputChange("/logo");
  // The client goes away behind the palette's back. The next key notices it and is used up by the
  // rebuild, so the filter is applied again below before enter is tried on /logout.
  attr_.RequestConfig.Client = nullptr;
  EXPECT_EQ(palette.Update(term::NamedKey("down")), nullptr) << "a change of sign-in state only rebuilds";
  palette.OnInputChange("/logo");
  EXPECT_EQ(palette.Update(term::NamedKey("enter")), nullptr) << "signed out, /logout does nothing";
  EXPECT_EQ(palette.list.VisibleCount(), 5);
}

TEST_F(PaletteTest, PokemonNamesCoverOneTo128) {
  EXPECT_EQ(PokemonName(1), "Bulbasaur");
  EXPECT_EQ(PokemonName(29), "Nidoran♀");
  EXPECT_EQ(PokemonName(32), "Nidoran♂");
  EXPECT_EQ(PokemonName(83), "Farfetch'd");
  EXPECT_EQ(PokemonName(122), "Mr. Mime");
  EXPECT_EQ(PokemonName(128), "Tauros");
  // One step outside 1 to 128, on either side, the answer is an empty string and not an error.
  EXPECT_EQ(PokemonName(0), "");
  EXPECT_EQ(PokemonName(129), "");
}

TEST_F(PaletteTest, TheTableHandsSlashToThePaletteAndAChoiceEmptiesTheSearch) {
  SignIn();
  auto model = InitialModel(false, attr_);
  Headless screen(*model);
  screen.Resize(100, 30);
  screen.Type("/lu");
  EXPECT_TRUE((model->front() == screenInFront::Palette));
  EXPECT_NE(screen.View().find("/lucky"), std::string::npos);
  screen.Key("esc");
  EXPECT_FALSE((model->front() == screenInFront::Palette));
  EXPECT_EQ(model->taskTable()->search.Value(), "/lu") << "esc closes the palette, the text stays";

  // One backspace for each character of "/lu". Without them the search would read "/lu/tolva" and
  // name no command.
  screen.Keys("backspace", "backspace", "backspace");
  screen.Type("/tolva");
  screen.Key("enter");
  EXPECT_FALSE((model->front() == screenInFront::Palette));
  EXPECT_EQ(model->taskTable()->search.Value(), "");
  EXPECT_TRUE(model->animation().playing()) << "/tolva plays the animation";
  EXPECT_TRUE(screen.InAltScreen());
  screen.Key("q");
  EXPECT_FALSE(model->animation().playing());
}

// The palette over the conversation's prompt, the whole screen at 80x24 and 200x60.
TEST_F(PaletteTest, OverThePromptWholeAtTwoSizes) {
  SignIn();
  auto model = InitialModel(true, attr_);
  Headless screen(*model);
  screen.Init();
  const std::string list =
      "\n"
      "     Available commands\n"
      "\n"
      "  > /remote         Manage all the remote Tolva sessions\n"
      "  /new            Create a new Tolva session in a remote VM\n"
      "  /clear (WIP)    Clear the history and get ready for a new conversation\n"
      "  /lucky          You're feeling lucky\n"
      "  /tolva          Tolva being Tolva\n"
      "  /login          Login your Halvic account to use Tolva\n"
      "  /logout         Logout your Halvic account";
  for (auto [w, h] : {std::pair{80, 24}, std::pair{200, 60}}) {
    SCOPED_TRACE(w);
    screen.Resize(w, h);
    // The palette stays in front across the second resize, and another slash would make the prompt
    // read "//".
    if (!(model->front() == screenInFront::Palette)) screen.Type("/");
    // At 80 columns this is 80 * 9 / 10 - 2 = 70 and at 200 it is 178; the 2 are the box's side
    // edges.
    int inner = std::min(w, 200) * 9 / 10 - 2;  // the input box spans nine tenths of the window
    std::string edge = "+" + std::string(static_cast<size_t>(inner), '-') + "+\n";
    std::string view = TrimLines(screen.View());
    while (!view.empty() && view.back() == '\n') view.pop_back();  // the list's unused rows
    // The space and the slash take two of the inner cells, hence inner - 2 blanks on the prompt's
    // row.
    EXPECT_EQ(view, edge + "| /" + std::string(static_cast<size_t>(inner - 2), ' ') + "|\n|" +
                        std::string(static_cast<size_t>(inner), ' ') + "|\n" + edge + list);
  }
}

}  // namespace
}  // namespace tolva::tui

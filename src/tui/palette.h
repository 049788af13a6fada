// The slash-command palette: "/" as the first character of the input opens a list of commands
// under it; typing narrows the list, up and down move, enter chooses. Commands that need a
// signed-in user are marked and do nothing while signed out.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "term/commands.h"
#include "theme/theme.h"
#include "tui/shared.h"
#include "widgets/list.h"

namespace tolva::tui {

// A palette command.
class slashCmd : public widgets::ListItem {
 public:
  virtual std::string Description() const = 0;
  // The title immediately followed by the description.
  std::string FilterValue() const override { return Title() + Description(); }
  // What choosing the command does; `ctx` ends when the application model cancels.
  virtual term::Cmd Render(const base::Context& ctx, const theme::Theme& theme, int width) const = 0;
  virtual bool RequireLogin() const = 0;
  virtual std::string Title() const = 0;
};

using slashCmdPtr = std::shared_ptr<const slashCmd>;

slashCmdPtr nothingCommand();
slashCmdPtr loginCommand();
slashCmdPtr logoutCommand();
slashCmdPtr newCommand();
slashCmdPtr clearCommand();
slashCmdPtr remoteTasksCommand();
slashCmdPtr luckyCommand();
slashCmdPtr tolvaCommand();

// A chosen command, for the application model to run.
struct slashCmdChosenMsg {
  slashCmdPtr cmd;
};

// The commands of the mode (hybrid or table); signed out, those that need no sign-in come first.
std::vector<widgets::ListItemPtr> cmdsToListItems(bool loggedIn, bool hybrid);

// The official English name of National Pokédex number n (1 to 128).
const std::string& PokemonName(int n);

class slashCmdsView {
 public:
  // The commands of the mode; `attr` gives the theme, the width and whether the user is signed
  // in, and outlives the palette.
  slashCmdsView(const SharedAttr& attr, bool hybrid);

  term::Cmd Init() { return nullptr; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

  // True when the text begins with "/".
  static bool TriggerOnInput(std::string_view text);
  // Filters the commands with the whole input, slash included.
  void OnInputChange(std::string_view text);
  const std::string Filter() const { return list.FilterValue(); }
  // Back to the first command.
  void ResetCursor() { list.ResetSelected(); }

  widgets::List list;
  bool loggedIn = false;

 private:
  term::Cmd choose();
  void setItems(bool signedIn);

  const SharedAttr* attr_;
  bool hybrid_;
};

}  // namespace tolva::tui

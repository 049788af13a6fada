/*
 * Builds the slash-command list and turns a choice in it into a message. Commands are shared
 * immutable objects; cmdsToListItems orders them by login state, and slashCmdsView shows them in a
 * list drawn by Delegate. Text reaches the list as a filter through OnInputChange, keys and
 * resizes through Update. Enter yields a slashCmdChosenMsg that carries the command itself, whose
 * Render then returns the work to do. Login state is read from the shared attributes on each
 * Update, and a change rebuilds the list before anything else is handled.
 */
#include "tui/palette.h"

#include <fmt/format.h>

#include <strings.h>

#include <array>
#include <random>

#include "base/log.h"
#include "base/settings.h"
#include "flow/http_client.h"
#include "styling/ansi.h"
#include "term/key.h"
#include "theme/render.h"
#include "tui/shared.h"
#include "tui/tolva_frames.h"
#include "widgets/picture.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

// A command with fixed texts whose choice yields one message of type M (none for void).
template <typename M>
class Simple final : public slashCmd {
 public:
  Simple(std::string title, std::string description, bool login)
      : title_(std::move(title)), description_(std::move(description)), login_(login) {}
  std::string Description() const override { return description_; }
  term::Cmd Render(const base::Context&, const theme::Theme&, int) const override {
    // Settled at compile time, so Yield<void> is never instantiated; the void variant returns a
    // command whose message is empty.
    if constexpr (std::is_void_v<M>) {
      return [] { return term::Msg(); };
    } else {
      return Yield<M>();
    }
  }
  bool RequireLogin() const override { return login_; }
  std::string Title() const override { return title_; }

 private:
  std::string title_, description_;
  bool login_;
};

// The fallback of choose() when no visible row is under the cursor, so that a slashCmdChosenMsg
// always carries a command that can be rendered.
class Nothing final : public slashCmd {
 public:
  std::string Description() const override { return "This is a no-op"; }
  std::string FilterValue() const override { return ""; }
  term::Cmd Render(const base::Context&, const theme::Theme&, int) const override {
    return [] { return term::Msg(); };
  }
  bool RequireLogin() const override { return false; }
  std::string Title() const override { return "/nothing"; }
};

// Both ends are included, and lo must not exceed hi. Each thread seeds its own generator once, so
// commands running on different threads share no generator state and need no lock.
int RandomInt(int lo, int hi) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A comic link (a third of the time) or a picture of a Pokémon with its name.
class Lucky final : public slashCmd {
 public:
  std::string Description() const override { return "You're feeling lucky"; }
  term::Cmd Render(const base::Context& ctx, const theme::Theme& theme, int width) const override {
    // Everything is captured by value because the lambda runs after Render has returned, when
    // references to its parameters could dangle. The requests are made inside the lambda, so
    // Render itself does not wait for the network.
    return [ctx, theme, width]() -> term::Msg {
      auto client = flow::NewPlainClient();
      const base::Settings& settings = base::GetSettings();
      std::string text;
      // 34 of the 100 values from 0 to 99 are divisible by 3, hence roughly a third.
      if (RandomInt(0, 99) % 3 == 0) {
        std::string link = settings.ComicUrl;
        auto resp = client->Do(ctx, flow::HttpRequest{.Method = "GET", .URL = settings.ComicUrl});
        if (resp) {
          for (const auto& [name, value] : resp->Headers) {
            // Header names are case-insensitive in HTTP. The length test makes the eight-character
            // comparison a match of the whole name, so a longer name that merely starts the same
            // way is passed over. Without such a header the configured address stays as the link.
            if (name.size() == 8 && strncasecmp(name.c_str(), "location", 8) == 0) {
              link = styling::StripTerminalControls(value);  // from the network: shown as text only
            }
          }
        }
        text = fmt::format("Check this - {}\n", link);
      } else {
        int n = RandomInt(1, 128);
        // The number is padded to three digits: 7 asks for "007.png". The same n later picks the
        // name, so picture and name belong together.
        std::string url = fmt::format("{}/{:03d}.png", settings.SpeciesUrl, n);
        std::string art;
        auto resp = client->Do(ctx, flow::HttpRequest{.Method = "GET", .URL = url, .FollowRedirects = true});
        // Folds three outcomes into one result: a 200 answer gives the converted picture or the
        // conversion's error, another status becomes an error naming it, and a failed request
        // passes its own error on. Whichever error it is, art stays empty and the name is still
        // printed.
        auto picture = resp ? (resp->StatusCode == 200 ? widgets::PictureToBraille(resp->Body)
                                                        : base::Result<std::string>(base::Fail(
                                                              fmt::format("status {} from {}", resp->StatusCode, url))))
                            : base::Result<std::string>(std::unexpected(resp.error()));
        if (picture) {
          art = std::move(*picture);
        } else {
          // Standard output is the screen the interface draws on: the failure goes to the log.
          log::Warn("Failed to draw the picture", "err", picture.error());
        }
        text = fmt::format("Who's That Pokémon?\n{}\n\n\t{}\n", art, PokemonName(n));
      }
      return term::PrintLineMsg{theme::RenderTolvaMessage(text, theme, width)};
    };
  }
  bool RequireLogin() const override { return false; }
  std::string Title() const override { return "/lucky"; }
};

class Delegate final : public widgets::ItemDelegate {
 public:
  Delegate(const SharedAttr& attr, int longest) : attr_(&attr), longestCmdTitleLen(longest) {}
  int Height() const override { return 1; }
  int Spacing() const override { return 0; }
  term::Cmd Update(const term::Msg&, widgets::List&) override { return nullptr; }
  void Render(std::string& out, const widgets::List& list, int index, const widgets::ListItem& item) const override {
    const auto* cmd = dynamic_cast<const slashCmd*>(&item);
    if (!cmd) return;
    const SharedAttr& attr = *attr_;
    // Titles are padded to a common column so the descriptions line up. With a longest title of 7
    // the column is 11 wide, so "/new" is followed by seven spaces.
    std::string text = fmt::format("{:<{}}{}", cmd->Title(), longestCmdTitleLen + 4, cmd->Description());
    const styling::Style* style = &attr.Theme.SlashCmdEnabledItemStyle;
    if (cmd->RequireLogin() && !attr.IsLoggedIn()) {
      style = &attr.Theme.SlashCmdDisabledItemStyle;
      text += " (Login required)";
    }
    // Comes after the login check so that the cursor's style wins over the disabled one; the login
    // note already appended to the text stays visible.
    if (index == list.Index()) {
      text = "> " + text;
      style = &attr.Theme.SlashCmdItemSelectedStyle;
    }
    out += style->Render(text);
  }

  const SharedAttr* attr_;
  int longestCmdTitleLen;
};

// Counts bytes, not screen columns, which agree for ASCII titles. Items that are not slash
// commands are skipped, and an empty list gives 0.
int LongestTitle(const std::vector<widgets::ListItemPtr>& items) {
  size_t longest = 0;
  for (const auto& item : items) {
    if (const auto* cmd = dynamic_cast<const slashCmd*>(item.get())) longest = std::max(longest, cmd->Title().size());
  }
  return static_cast<int>(longest);
}

// Returns the columns and rows that padding, margin and border take up, horizontal first. The side
// arrays run top, right, bottom, left, so indexes 1 and 3 are horizontal. Left and right padding
// of 1 plus both side borders, with no margin, give h = 4.
std::pair<int, int> FrameSize(const styling::Style& s) {
  auto pad = s.GetPadding();
  auto margin = s.GetMargin();
  auto sides = s.DrawnBorderSides();
  int h = pad[1] + pad[3] + margin[1] + margin[3] + (sides[1] ? 1 : 0) + (sides[3] ? 1 : 0);
  int v = pad[0] + pad[2] + margin[0] + margin[2] + (sides[0] ? 1 : 0) + (sides[2] ? 1 : 0);
  return {h, v};
}

}  // namespace

// Like the accessors below, this creates its command on the first call and hands out the same
// shared object afterwards. Initialising a function-local static is thread-safe.
slashCmdPtr nothingCommand() {
  static const auto c = std::make_shared<const Nothing>();
  return c;
}
slashCmdPtr loginCommand() {
  // The last argument is the login requirement: false here, since this command must be usable
  // while logged out.
  static const auto c = std::make_shared<const Simple<oauthLogInMsg>>("/login", "Login your Halvic account to use Tolva", false);
  return c;
}
slashCmdPtr logoutCommand() {
  static const auto c = std::make_shared<const Simple<oauthLogoutMsg>>("/logout", "Logout your Halvic account", true);
  return c;
}
slashCmdPtr newCommand() {
  static const auto c =
      std::make_shared<const Simple<enterNewTaskViewMsg>>("/new", "Create a new Tolva session in a remote VM", true);
  return c;
}
slashCmdPtr clearCommand() {
  static const auto c = std::make_shared<const Simple<void>>(
      "/clear (WIP)", "Clear the history and get ready for a new conversation", false);
  return c;
}
slashCmdPtr remoteTasksCommand() {
  static const auto c = std::make_shared<const Simple<fetchTasksMsg>>("/remote", "Manage all the remote Tolva sessions", true);
  return c;
}
slashCmdPtr luckyCommand() {
  static const auto c = std::make_shared<const Lucky>();
  return c;
}
slashCmdPtr tolvaCommand() {
  static const auto c = std::make_shared<const TolvaCommand>();
  return c;
}

std::vector<widgets::ListItemPtr> cmdsToListItems(bool loggedIn, bool hybrid) {
  std::vector<slashCmdPtr> cmds =
      hybrid ? std::vector<slashCmdPtr>{remoteTasksCommand(), newCommand(), clearCommand(), luckyCommand(),
                                              tolvaCommand(), loginCommand(), logoutCommand()}
                   : std::vector<slashCmdPtr>{newCommand(), loginCommand(), logoutCommand(), luckyCommand(), tolvaCommand()};
  std::vector<widgets::ListItemPtr> out;
  if (loggedIn) {
    for (const auto& c : cmds) out.push_back(c);
    return out;
  }
  // Two passes put the usable commands first and keep the relative order within each group. In the
  // hybrid set, /clear, /lucky and /login then come before /remote, /new and /logout.
  for (const auto& c : cmds) {
    if (!c->RequireLogin()) out.push_back(c);
  }
  for (const auto& c : cmds) {
    if (c->RequireLogin()) out.push_back(c);
  }
  return out;
}

// The list starts with no items and a zero-width delegate; setItems replaces both at once, and the
// height is worked out from the items it put in.
slashCmdsView::slashCmdsView(const SharedAttr& attr, bool hybrid)
    : list({}, std::make_shared<Delegate>(attr, 0), attr.Width, 0), attr_(&attr), hybrid_(hybrid) {
  setItems(attr.IsLoggedIn());
  int n = static_cast<int>(list.Items().size());
  // Five commands give a height of 11, seven give 13, and ten or more are held at 16. This lasts
  // until a window size message sets another height.
  list.SetHeight(n < 10 ? n + 6 : 16);
  list.SetFilteringEnabled(false);
  list.SetShowFilter(false);
  for (widgets::KeyBinding* k : {&list.KeyMap.Quit, &list.KeyMap.ClearFilter, &list.KeyMap.NextPage,
                                 &list.KeyMap.PrevPage, &list.KeyMap.GoToStart, &list.KeyMap.GoToEnd}) {
    k->Unbind();
  }
  list.SetShowHelp(false);
  list.SetShowStatusBar(false);
  list.SetShowPagination(true);
  list.Title = "Available commands";
}

// Only the first character counts, so text with a space before the slash does not trigger. The
// empty check must come first, because front() on an empty view is undefined.
bool slashCmdsView::TriggerOnInput(std::string_view text) {
  bool triggered = !text.empty() && text.front() == '/';
  log::Debug("slashCmdsView.TriggerOnInput", "triggered", triggered);
  return triggered;
}

void slashCmdsView::OnInputChange(std::string_view text) {
  log::Debug("slashCmdsView.OnInputChange", "s", text, "VisibleItems", list.VisibleCount());
  list.SetFilterText(text);
}

term::Cmd slashCmdsView::choose() {
  int index = list.Index();
  // The index refers to the filtered rows, so the command has to be picked from them before
  // ResetFilter below changes which rows are visible.
  auto visible = list.VisibleItems();
  slashCmdPtr chosen;
  if (index >= 0 && index < static_cast<int>(visible.size())) {
    chosen = std::dynamic_pointer_cast<const slashCmd>(visible[static_cast<size_t>(index)]);
  }
  list.ResetFilter();
  if (!chosen) chosen = nothingCommand();
  // The filter is already cleared here, but a command that needs a login produces no message while
  // logged out.
  if (chosen->RequireLogin() && !attr_->IsLoggedIn()) return nullptr;
  return [chosen] { return term::Msg(slashCmdChosenMsg{chosen}); };
}

void slashCmdsView::setItems(bool signedIn) {
  auto items = cmdsToListItems(signedIn, hybrid_);
  // The title width must be measured before the items are moved into the list on the next line.
  // Recording signedIn at the end is what lets Update notice the next change.
  list.SetDelegate(std::make_shared<Delegate>(*attr_, LongestTitle(items)));
  list.SetItems(std::move(items));
  loggedIn = signedIn;
}

term::Cmd slashCmdsView::Update(const term::Msg& msg) {
  // The message that reveals a login change is used up by the rebuild. An enter arriving then does
  // not choose from rows that have just been reordered.
  if (bool now = attr_->IsLoggedIn(); now != loggedIn) {
    setItems(now);
    return nullptr;
  }
  if (const auto* key = msg.as<term::KeyMsg>(); key && key->Is("enter")) return choose();
  if (const auto* size = msg.as<term::WindowSizeMsg>()) {
    // The list gets what the frame leaves of the window: a frame of 4 by 2 in an 80 by 24 window
    // leaves 76 by 22.
    auto [h, v] = FrameSize(attr_->Theme.SlashCmdStyle);
    list.SetSize(size->Width - h, size->Height - v);
  }
  return list.Update(msg);
}

std::string slashCmdsView::View() const { return attr_->Theme.SlashCmdStyle.Render(list.View()); }

// The blank entry at index 0 lets the number serve directly as the index: 25 gives "Pikachu" and
// 128 "Tauros". Numbers outside 1 to 128 give kNone. Both are statics, so the returned reference
// stays valid.
const std::string& PokemonName(int n) {
  static const std::array<std::string, 129> kNames = {
      "",           "Bulbasaur",  "Ivysaur",    "Venusaur",   "Charmander", "Charmeleon", "Charizard",  "Squirtle",
      "Wartortle",  "Blastoise",  "Caterpie",   "Metapod",    "Butterfree", "Weedle",     "Kakuna",     "Beedrill",
      "Pidgey",     "Pidgeotto",  "Pidgeot",    "Rattata",    "Raticate",   "Spearow",    "Fearow",     "Ekans",
      "Arbok",      "Pikachu",    "Raichu",     "Sandshrew",  "Sandslash",  "Nidoran♀",   "Nidorina",   "Nidoqueen",
      "Nidoran♂",   "Nidorino",   "Nidoking",   "Clefairy",   "Clefable",   "Vulpix",     "Ninetales",  "Jigglypuff",
      "Wigglytuff", "Zubat",      "Golbat",     "Oddish",     "Gloom",      "Vileplume",  "Paras",      "Parasect",
      "Venonat",    "Venomoth",   "Diglett",    "Dugtrio",    "Meowth",     "Persian",    "Psyduck",    "Golduck",
      "Mankey",     "Primeape",   "Growlithe",  "Arcanine",   "Poliwag",    "Poliwhirl",  "Poliwrath",  "Abra",
      "Kadabra",    "Alakazam",   "Machop",     "Machoke",    "Machamp",    "Bellsprout", "Weepinbell", "Victreebel",
      "Tentacool",  "Tentacruel", "Geodude",    "Graveler",   "Golem",      "Ponyta",     "Rapidash",   "Slowpoke",
      "Slowbro",    "Magnemite",  "Magneton",   "Farfetch'd", "Doduo",      "Dodrio",     "Seel",       "Dewgong",
      "Grimer",     "Muk",        "Shellder",   "Cloyster",   "Gastly",     "Haunter",    "Gengar",     "Onix",
      "Drowzee",    "Hypno",      "Krabby",     "Kingler",    "Voltorb",    "Electrode",  "Exeggcute",  "Exeggutor",
      "Cubone",     "Marowak",    "Hitmonlee",  "Hitmonchan", "Lickitung",  "Koffing",    "Weezing",    "Rhyhorn",
      "Rhydon",     "Chansey",    "Tangela",    "Kangaskhan", "Horsea",     "Seadra",     "Goldeen",    "Seaking",
      "Staryu",     "Starmie",    "Mr. Mime",   "Scyther",    "Jynx",       "Electabuzz", "Magmar",     "Pinsir",
      "Tauros"};
  static const std::string kNone;
  return n >= 1 && n <= 128 ? kNames[static_cast<size_t>(n)] : kNone;
}

}  // namespace tolva::tui

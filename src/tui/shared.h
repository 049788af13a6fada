// The state every screen of the interface reads, and the small messages the screens send each
// other. One SharedAttr exists per run; the application model hands it to every screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "flow/commands.h"
#include "term/commands.h"
#include "flow/request_config.h"
#include "theme/theme.h"
#include "widgets/textarea.h"

namespace tolva::tui {

struct SharedAttr {
  std::string Version;
  int Width = 0;   // usable width: floor(min(terminal width, 200) * 0.9)
  int WindowWidth = 0;  // the terminal's own width, for screens that take the whole window
  int Height = 0;  // terminal height
  theme::Theme Theme;
  bool InAltScreen = false;  // a screen of the session table is in the alternate screen
  flow::RequestConfig RequestConfig;

  bool IsLoggedIn() const { return RequestConfig.Client != nullptr; }
};

// A service error as a person reads it: "api error: status 503, content: {...}" becomes
// "api error: status 503: <the envelope's error.message>" (or the body's first line, cut), with
// whatever was said before and after the body kept. Other texts come back unchanged.
std::string ReadableError(std::string_view message);
// ReadableError of `err`; the full text goes to the log, where nothing is cut.
std::string ShownError(const base::Error& err);

// `text` (tabs drawn as four spaces) cut with "…" to what a screen-wide style holds at `width`:
// for help and status lines, which read wrong when wrapped.
std::string OneScreenLine(std::string_view text, int width);
// A help line in the help style, cut to `width` with "…": a wrapped help line would leave a key
// alone on the next line.
std::string HelpLine(std::string_view text, const theme::Theme& theme, int width);

// A multi-line input as the interface's prompts use it: no prompt, line numbers or character
// limit, 100 columns wide until the first resize, the theme's border, and no newline key of its
// own (alt+enter inserts new lines where a prompt allows them).
widgets::TextArea NewPromptArea(std::string placeholder, int height, const theme::Theme& theme);

// Messages of the interface. Those without fields carry no data.
struct enterNewTaskViewMsg {};
struct leaveNewTaskViewMsg {};
struct confirmLocalDiffMsg {};
struct fetchTasksMsg {};
struct hideTaskTableMsg {};
struct refreshMsg {};
struct restartTolvaMsg {};
struct oauthLogInMsg {};
struct oauthLogoutMsg {};
// The input the command palette opens from (the prompt, the table's search) has changed: a
// character was typed, or one was erased. The application model opens, filters or closes the
// palette by what the input now starts with.
struct paletteInputMsg {
  bool erased = false;
};

// A command that yields a message of type M, which carries no data.
template <typename M>
term::Cmd Yield() {
  return [] { return term::Msg(M{}); };
}

}  // namespace tolva::tui

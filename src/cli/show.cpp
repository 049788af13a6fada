// `tolva remote show ID`: the side-by-side viewer for one session's latest patch, full screen,
// without the session table.
#include <unistd.h>

#include <fmt/format.h>

#include "cli/actions.h"
#include "cli/session_error.h"
#include "cli/startup.h"
#include "cli/viewer_options.h"
#include "dottolva/config.h"
#include "dottolva/session_id.h"
#include "flow/commands.h"
#include "flow/request_errors.h"
#include "term/program.h"
#include "theme/theme.h"
#include "tui/viewer/viewer.h"

namespace tolva::cli {
namespace {

// The viewer over the whole window, in the alternate screen; esc, q and ctrl+c leave it.
class ShowModel final : public term::Model {
 public:
  ShowModel(std::string title, std::string patch, tui::SharedAttr& attr, tui::DiffViewOptions options)
      : attr_(attr), view_(std::move(title), std::move(patch), attr, options) {
    view_.setLeaveKeys(widgets::KeyBinding{{"esc", "q", "ctrl+c"}, "esc/q", "quit"});
  }

  term::Cmd Init() override { return nullptr; }

  term::Cmd Update(const term::Msg& msg) override {
    if (const auto* size = msg.as<term::WindowSizeMsg>()) {
      attr_.Width = size->Width;
      attr_.Height = size->Height;
    }
    // While the key help is open, esc closes it rather than the viewer.
    if (const auto* key = msg.as<term::KeyMsg>(); key && !view_.helpOpen() && view_.keys().Leave.Matches(*key)) {
      done_ = true;
      return term::Quit();
    }
    return view_.Update(msg);
  }

  // Nothing before the window's size is known, and nothing once done: the last frame would
  // otherwise be drawn again on the normal screen.
  std::string View() const override { return done_ || attr_.Width <= 0 ? "" : view_.View(); }

 private:
  tui::SharedAttr& attr_;
  tui::sideBySideDiffView view_;
  bool done_ = false;
};

}  // namespace

base::Status RemoteShowAction(const Args& args) {
  const std::string& id = args.at(0);
  if (auto st = dottolva::CheckSessionId(id); !st) return st;  // it goes into the hint below
  if (!::isatty(STDOUT_FILENO) || !::isatty(STDIN_FILENO)) {
    return base::Fail(fmt::format(
        "tolva remote show needs a terminal; to print the patch instead, run: tolva remote pull --session {}", id));
  }
  flow::ShowLocalDiffMsg fetched = flow::FetchLatestDiff(base::Context(), ProcessRequestConfig(), id)();
  if (fetched.Err) {
    if (fetched.Err->is(flow::kNotFoundKind)) return std::unexpected(SessionError(id, *fetched.Err));
    return base::Fail(fmt::format("failed to fetch the patch of session {}: {}", id, fetched.Err->message()));
  }
  if (fetched.Diff.empty()) return base::Fail(fmt::format("session {} has no patch yet", id));

  dottolva::LoadConfig();
  Options& o = GetOptions();
  std::string themeName = o.themeGiven ? o.theme : dottolva::ConfigStore().GetString("theme");
  static tui::SharedAttr attr;  // outlives the program's threads, like the interface's
  attr.Theme = themeName == "light" ? theme::LightTheme() : theme::DarkTheme();
  attr.RequestConfig = ProcessRequestConfig();
  ShowModel model(fmt::format("Session {}", id), std::move(fetched.Diff), attr, ViewerOptionsFromConfig());
  term::Program program(model, term::ProgramOptions{.altScreen = true});
  if (auto st = program.Run(); !st) return base::Fail(fmt::format("the viewer failed: {}", st.error().message()));
  return {};
}

}  // namespace tolva::cli

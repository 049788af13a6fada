// `tolva remote list`: the sessions as a table, or the connected repositories.
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.h"
#include "cli/actions.h"
#include "cli/json_output.h"
#include "cli/repos.h"
#include "cli/startup.h"
#include "cli/terminal_text.h"
#include "flow/commands.h"
#include "flow/service.h"
#include "tui/session_row.h"
#include "tui/task_table.h"

namespace tolva::cli {

namespace {

int OutputWidth() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
    base::log::Error("failed to get initial terminal size", "err", base::ErrnoError("", errno == 0 ? ENOTTY : errno));
    return 150;
  }
  return ws.ws_col;
}

base::Status ListSessions(bool json) {
  // A JSON listing has no table to lay out, so the terminal's width does not matter.
  int width = json ? 0 : OutputWidth();
  auto msg = flow::FetchTaskList(base::Context(), ProcessRequestConfig())();
  if (!msg) return base::Fail(kUnexpectedState);
  if (msg->Err) return std::unexpected(base::Error::Wrap("failed to list tasks", *msg->Err));
  if (json) {
    fmt::print("{}", JSONForStdout(SessionsJSON(msg->Tasks, ProcessRequestConfig().WebUrl)));
    return {};
  }

  std::vector<widgets::Row> rows;
  rows.reserve(msg->Tasks.size());
  for (auto task : msg->Tasks) {
    task.ID = ForStdout(task.ID);
    task.Title = ForStdout(task.Title);
    task.Description = ForStdout(task.Description);
    task.SourceID = ForStdout(task.SourceID);
    rows.push_back(tui::NewTaskTableRow(task).ToTableRow());
  }

  widgets::TableStyles styles = widgets::DefaultTableStyles();
  styles.Selected = styling::Style();  // no row stands out in a printed list
  widgets::Table table = tui::NewTaskTable(styles, width);
  int count = static_cast<int>(rows.size());
  table.SetRows(std::move(rows));
  table.SetHeight(count + 2);
  // The table fills its height with blank lines; a printed list has no use for them.
  std::string view = table.View();
  while (true) {
    size_t last = view.rfind('\n');
    if (last == std::string::npos || view.find_first_not_of(' ', last + 1) != std::string::npos) break;
    view.erase(last);
  }
  fmt::print("{}\n", view);
  return {};
}

// The JSON form needs each source's privacy and branches, which the plain list of names drops.
base::Status ListRepositoriesJSON() {
  auto resp = flow::ListSources(base::Context(), ProcessRequestConfig());
  if (!resp) return std::unexpected(base::Error::Wrap("failed to list repos", resp.error()));
  fmt::print("{}", JSONForStdout(RepositoriesJSON(resp->Sources)));
  return {};
}

}  // namespace

base::Status RemoteListAction(const Args&) {
  const Options& o = GetOptions();
  if (o.list_session) return ListSessions(o.json);
  if (o.list_repo && o.json) return ListRepositoriesJSON();
  if (o.list_repo) {
    auto repos = fetchRepos();
    if (!repos) return std::unexpected(repos.error());
    for (const auto& r : *repos) fmt::print("{}\n", ForStdout(r.FullName));
    return {};
  }
  return base::Fail("Must specify what to list");
}

}  // namespace tolva::cli

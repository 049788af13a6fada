// `tolva remote list`: the sessions as a table, or the connected repositories.
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/log.h"
#include "cli/actions.h"
#include "cli/json_output.h"
#include "cli/repos.h"
#include "cli/startup.h"
#include "cli/terminal_text.h"
#include "flow/commands.h"
#include "flow/service.h"
#include "flow/task_pages.h"
#include "flow/task_states.h"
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

// The states of `--status`; an unknown one is an error that names the valid ones.
base::Result<std::vector<flow::TaskStatus>> WantedStates(const std::string& list) {
  std::vector<flow::TaskStatus> wanted;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? list.size() + 1 : comma + 1;
    if (name.find_first_not_of(" \t") == std::string::npos) continue;
    auto status = flow::FindTaskStatus(name);
    if (!status) {
      std::string valid;
      for (const auto& s : flow::KnownTaskStatuses()) valid += (valid.empty() ? "" : ", ") + s.String();
      return base::Fail(fmt::format("invalid argument \"{}\" for \"--status\" flag: the states are {}", name, valid));
    }
    wanted.push_back(*status);
  }
  if (wanted.empty()) return base::Fail("the --status flag needs at least one state, such as --status completed");
  return wanted;
}

// One page as always, or with --status or --limit the sessions that match, page after page.
base::Result<std::vector<flow::Task>> FetchSessions(const Options& o) {
  if (o.list_status.empty() && o.list_limit == 0) {
    auto msg = flow::FetchTaskList(base::Context(), ProcessRequestConfig())();
    if (!msg) return base::Fail(kUnexpectedState);
    if (msg->Err) return std::unexpected(base::Error::Wrap("failed to list tasks", *msg->Err));
    return std::move(msg->Tasks);
  }
  std::vector<flow::TaskStatus> wanted;
  if (!o.list_status.empty()) {
    auto states = WantedStates(o.list_status);
    if (!states) return std::unexpected(states.error());
    wanted = std::move(*states);
  }
  auto keep = [&](const flow::Task& t) {
    if (wanted.empty()) return true;
    // Statuses are compared by name, so both spellings of a cancelled session match.
    auto known = flow::FindTaskStatus(t.TaskStatus.Value);
    return known && std::find(wanted.begin(), wanted.end(), *known) != wanted.end();
  };
  // Without --limit a filtered listing reads as many sessions as the plain one shows.
  int limit = o.list_limit > 0 ? o.list_limit : flow::ListPageSize();
  auto tasks = flow::CollectTasks(base::Context(), ProcessRequestConfig(), limit, keep);
  if (!tasks) return std::unexpected(base::Error::Wrap("failed to list tasks", tasks.error().Err));
  return std::move(*tasks);
}

base::Status ListSessions(const Options& o) {
  bool json = o.json;
  if (o.list_limit < 0) return base::Fail("the --limit flag must be at least 1");
  // A JSON listing has no table to lay out, so the terminal's width does not matter.
  int width = json ? 0 : OutputWidth();
  auto fetched = FetchSessions(o);
  if (!fetched) return std::unexpected(fetched.error());
  std::vector<flow::Task>& tasks = *fetched;
  if (json) {
    fmt::print("{}", JSONForStdout(SessionsJSON(tasks, ProcessRequestConfig().WebUrl)));
    return {};
  }

  std::vector<widgets::Row> rows;
  rows.reserve(tasks.size());
  for (auto task : tasks) {
    task.ID = ServiceText(task.ID);
    task.Title = ServiceText(task.Title);
    task.Description = ServiceText(task.Description);
    task.SourceID = ServiceText(task.SourceID);
    rows.push_back(tui::NewTaskTableRow(task).ToTableRow());
  }

  widgets::TableStyles styles = widgets::DefaultTableStyles();
  styles.Selected = styling::Style();  // no row stands out in a printed list
  // The columns share what the cells' padding leaves, so the last one is not cut off at the
  // terminal's edge; the table itself still fills the width.
  int padding = styles.Cell.GetHorizontalFrameSize() * static_cast<int>(tui::kTaskTableTitles.size());
  widgets::Table table = tui::NewTaskTable(styles, std::max(width - padding, 1));
  table.SetWidth(width);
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
  if (o.list_session) return ListSessions(o);
  if (!o.list_status.empty() || o.list_limit != 0) {
    if (o.list_repo) return base::Fail("the --status and --limit flags apply to --session, not to --repo");
  }
  if (o.list_repo && o.json) return ListRepositoriesJSON();
  if (o.list_repo) {
    auto repos = fetchRepos();
    if (!repos) return std::unexpected(repos.error());
    for (const auto& r : *repos) fmt::print("{}\n", ServiceText(r.FullName));
    return {};
  }
  return base::Fail("Must specify what to list");
}

}  // namespace tolva::cli

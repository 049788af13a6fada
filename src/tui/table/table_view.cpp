#include "tui/table/table_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "flow/service.h"
#include "flow/task_states.h"
#include "styling/width.h"
#include "term/key.h"
#include "theme/render.h"
#include "tui/spinners.h"
#include "tui/task_table.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

widgets::Table OptionTable(const SharedAttr& attr, std::vector<widgets::Row> rows) {
  widgets::TableStyles styles = widgets::DefaultTableStyles();
  styles.Header = attr.Theme.OptionTableHeaderStyle;
  styles.Selected = attr.Theme.TaskTableRowSelectedStyle;
  return widgets::Table(widgets::TableOptions{
      .Columns = {{"", 0}, {"", 0}},
      .Rows = std::move(rows),
      .Focused = true,
      .Styles = styles,
  });
}

std::vector<taskTableRow> RowsOf(const std::vector<flow::Task>& tasks, std::vector<std::string>* finished) {
  std::vector<taskTableRow> rows;
  rows.reserve(tasks.size());
  for (const flow::Task& t : tasks) {
    rows.push_back(NewTaskTableRow(t));
    if (flow::IsFinalStatus(t.TaskStatus)) finished->push_back(t.ID);
  }
  return rows;
}

term::Cmd NextBackgroundRefresh() {
  return term::Tick(kBackgroundRefreshPeriod, [](auto) { return term::Msg(backgroundRefreshMsg{}); });
}

}  // namespace

taskTableView NewTaskTableView(SharedAttr& attr, taskTableDeps deps) {
  return taskTableView(attr, std::move(deps));
}

taskTableView::taskTableView(SharedAttr& attr, taskTableDeps deps)
    : attr_(&attr), deps_(std::move(deps)) {
  log::Debug("NewTaskTable", "width", attr.Width - 6);
  if (deps_.overConversation) listKeys_.Leave.SetHelp("esc", "back to the conversation");
  widgets::TableStyles styles = widgets::DefaultTableStyles();
  styles.Header = attr.Theme.TaskTableHeaderStyle;
  styles.Selected = attr.Theme.TaskTableRowSelectedStyle;
  taskTable_ = NewTaskTable(styles, attr.Width - 6);
  optionTable_ = OptionTable(attr, {taskTableActionPull().toTableRow(), taskTableActionOpen().toTableRow()});
  pullOptionsTable_ =
      OptionTable(attr, {taskTableActionPullAndShowDiff().toTableRow(), taskTableActionPullAndPatchDiff().toTableRow()});

  search_.SetHeight(1);
  search_.MaxHeight = 1;
  search_.Prompt = "> ";
  search_.Placeholder = "Search sessions or type / to use commands";
  search_.ShowLineNumbers = false;
  search_.KeyMap.InsertNewline.SetEnabled(false);
  search_.FocusedStyle.Base = attr.Theme.TaskTableSearchStyle;
  search_.BlurredStyle.Base = attr.Theme.TaskTableSearchStyle;
  search_.SetWidth(100);
  search_.Focus();
  redrawLayout();
}

void taskTableView::redrawLayout() {
  int w = attr_->Width;
  int a = w - 6;
  auto part = [a](double f, int least) { return std::max(static_cast<int>(std::floor(f * a)), least); };
  std::vector<int> widths = {5, part(0.4, 7), part(0.15, 5), part(0.15, 5), part(0.19999999999999998, 7)};
  const widgets::TableStyles& styles = taskTable_.Styles();
  int frame = std::max(styles.Header.GetHorizontalFrameSize(), styles.Cell.GetHorizontalFrameSize());
  // Ids are shown whole where the description can make room: they are what the commands take.
  FitTaskTableColumns(widths, a - frame * static_cast<int>(widths.size()), LongestID(list_.cells()), true);
  taskTable_.SetColumns(TaskTableColumns(widths));
  int height = attr_->Height <= 20 ? 6 : static_cast<int>(0.6 * attr_->Height) + 2;
  for (widgets::Table* t : {&taskTable_, &optionTable_, &pullOptionsTable_}) {
    t->SetWidth(a);
    t->SetHeight(height);
  }
  // The error of a failed listing is drawn above the list in lines the sessions give up, so the
  // screen keeps its height; the column titles and one session stay.
  if (!listingError_.empty()) {
    int titles = styling::Height(taskTable_.HeadersView());
    taskTable_.SetHeight(std::max(height - styling::Height(listingErrorView()), titles + 1));
  }
  int quarter = static_cast<int>(std::floor(0.25 * a));
  int rest = static_cast<int>(std::floor(3 * (0.25 * a)));
  for (widgets::Table* t : {&optionTable_, &pullOptionsTable_}) t->SetColumns({{"", quarter}, {"", rest}});
  search_.SetWidth(w - 6);
}

void taskTableView::syncTable() {
  taskTable_.SetRows(list_.tableRows());
  placeCursor(list_.cursor());
  taskTable_.UpdateViewport();
}

void taskTableView::placeCursor(int row) {
  taskTable_.SetCursor(row);
  if (list_.isHeader(row - 1) && taskTable_.Offset() == row && taskTable_.VisibleRowCount() > 1) {
    taskTable_.SetCursor(row - 1);
    taskTable_.SetCursor(row);
  }
}

void taskTableView::setRows(std::vector<taskTableRow> rows) {
  loaded_ = true;
  // The chosen session's label follows the listings too (its status moves on).
  for (const taskTableRow& row : rows) {
    if (row.ID == selectedTaskRow_.ID) selectedTaskRow_ = row;
  }
  list_.setRows(std::move(rows), search_.Value());
  listingError_.clear();
  redrawLayout();  // the ID column fits the new ids; a listing error gives its lines back
  syncTable();
}

void taskTableView::clearSearch() {
  search_.Reset();
  onFilterValue("");
}

void taskTableView::onFilterValue(std::string_view text) {
  log::Debug("onFilterValue in task table model", "val", text);
  list_.filter(text);
  syncTable();
}

bool taskTableView::helpOpen() const {
  return stage_ == taskTableListHelp || stage_ == taskTableTaskSelectedHelp || stage_ == taskTableActionSelectedHelp;
}

bool taskTableView::rowsDrawn() const { return stage_ == taskTableList && !list_.rows().empty(); }

void taskTableView::backToList() { stage_ = listing() ? taskTableFetching : taskTableList; }

bool taskTableView::loading() const {
  return listing() || stage_ == taskTableFetching || stage_ == taskTableLoadingDiff || stage_ == taskTableLoadingPatch;
}

term::Cmd taskTableView::startSpinner() {
  spinner_ = RandomSpinner();
  return spinner_.Tick();
}

term::Cmd taskTableView::askForListing() {
  term::Cmd spin = loading() ? nullptr : startSpinner();
  if (stage_ == taskTableList) stage_ = taskTableFetching;
  return term::Batch(std::move(spin), Yield<fetchTasksMsg>());
}

term::Cmd taskTableView::startListing() {
  // A waiting text already on screen keeps its spinner: the ticks on their way are addressed to it.
  term::Cmd spin = loading() ? nullptr : startSpinner();
  listing_.reset();
  listing_ = term::NewOperation();
  if (stage_ == taskTableList) stage_ = taskTableFetching;
  auto fetch = flow::FetchTaskList(listing_.context(), attr_->RequestConfig);
  return term::Batch(std::move(spin), [fetch, id = listing_.id()] { return term::Msg(sessionsListedMsg{id, fetch()}); });
}

term::Cmd taskTableView::listed(const sessionsListedMsg& msg) {
  if (!listing_.answers(msg.operation)) {
    log::Debug("Dropping the answer of a listing given up or replaced", "operation", msg.operation);
    return nullptr;
  }
  listing_ = {};
  if (stage_ == taskTableFetching) stage_ = taskTableList;
  if (!msg.listed) return nullptr;
  const flow::ShowTaskTableMsg& shown = *msg.listed;
  log::Debug("showTaskTable", "len", shown.Tasks.size(), "err", shown.Err);
  if (shown.Err) {
    std::string error = fmt::format("Failed to list tasks: {}", ShownError(*shown.Err));
    // Over the conversation the table opens only with sessions: the error joins the
    // conversation's lines. The table's own screen draws it until a listing succeeds.
    if (deps_.overConversation) return term::Println(theme::RenderError(error, attr_->Theme, attr_->Width) + "\n");
    listingError_ = std::move(error);
    redrawLayout();
    syncTable();
    return nullptr;
  }
  std::vector<std::string> ids, finished;
  for (const flow::Task& t : shown.Tasks) ids.push_back(t.ID);
  setRows(RowsOf(shown.Tasks, &finished));
  return noteFinished(ids, finished);
}

term::Cmd taskTableView::noteFinished(const std::vector<std::string>& ids, const std::vector<std::string>& finished) {
  std::map<std::string, bool> now;
  for (const std::string& id : ids) now[id] = false;
  for (const std::string& id : finished) now[id] = true;
  bool ended = false;
  for (const auto& [id, done] : now) {
    auto before = sessionFinished_.find(id);
    if (done && before != sessionFinished_.end() && !before->second) ended = true;
  }
  sessionFinished_ = std::move(now);
  return ended && deps_.bell ? term::Bell() : nullptr;
}

term::Cmd taskTableView::startRefresher() {
  if (refresherStarted_) return nullptr;
  refresherStarted_ = true;
  return NextBackgroundRefresh();
}

// Lists the sessions again; the rows reach the loop as a message, the next listing is due a
// period later. No thread waits in between.
term::Cmd taskTableView::backgroundRefresh() const {
  flow::RequestConfig config = attr_->RequestConfig;
  return [config]() -> term::Msg {
    auto ctx = base::Context::WithTimeout(term::CommandContext(), kBackgroundRefreshPeriod);
    auto tasks = flow::ListTasks(ctx, config);
    log::Debug("Fetching tasks in the background", "len(tasks)", tasks ? tasks->size() : 0,
               "err", tasks ? std::optional<base::Error>() : std::optional<base::Error>(tasks.error()));
    backgroundRowsMsg out;
    if (tasks) out.rows = RowsOf(*tasks, &out.finished);
    return out;
  };
}

term::Cmd taskTableView::backgroundRows(const backgroundRowsMsg& msg) {
  term::Cmd bell;
  if (msg.rows) {
    setRows(*msg.rows);
    std::vector<std::string> ids;
    ids.reserve(msg.rows->size());
    for (const taskTableRow& r : *msg.rows) ids.push_back(r.ID);
    bell = noteFinished(ids, msg.finished);
  }
  return term::Batch(std::move(bell), NextBackgroundRefresh());
}

void taskTableView::takeOver(const taskTableView& other) {
  listing_ = other.listing_;
  if (other.stage_ == taskTableFetching && stage_ == taskTableList) stage_ = taskTableFetching;
  spinner_ = other.spinner_;  // the ticks on their way are addressed to it
  refresherStarted_ = other.refresherStarted_;
  sessionFinished_ = other.sessionFinished_;
}

term::Cmd taskTableView::Update(const term::Msg& msg) {
  log::Debug("taskTableView received a msg");
  if (msg.is<refreshMsg>()) {
    list_.refresh(search_.Value());
    syncTable();
    return nullptr;
  }
  if (msg.is<term::WindowSizeMsg>()) {
    redrawLayout();
    return nullptr;
  }
  if (msg.is<widgets::SpinnerTickMsg>()) {
    // The animation runs only while something loads; the chain of ticks ends with it.
    if (!loading()) return nullptr;
    return spinner_.Update(msg);
  }
  if (msg.is<fetchTasksMsg>()) return startListing();
  if (const auto* answer = msg.as<sessionsListedMsg>()) return listed(*answer);
  if (msg.is<backgroundRefreshMsg>()) return backgroundRefresh();
  if (const auto* fresh = msg.as<backgroundRowsMsg>()) return backgroundRows(*fresh);
  if (const auto* diff = msg.as<remoteDiffMsg>()) return diffArrived(*diff);
  if (const auto* review = msg.as<patchReviewMsg>()) return reviewArrived(*review);
  if (const auto* done = msg.as<patchAppliedMsg>()) return applied(*done);
  const auto* key = msg.as<term::KeyMsg>();
  switch (stage_) {
    case taskTableList:
    case taskTableFetching:
      return key ? updateList(*key) : nullptr;
    case taskTableConfirmDelete:
      return key ? answerDelete(*key) : nullptr;
    case taskTableListHelp:
      // Every key is the panel's: those that close it go back, the others do nothing.
      if (key && help_.Close.Matches(*key)) backToList();
      return nullptr;
    case taskTableTaskSelectedHelp:
      if (key && help_.Close.Matches(*key)) stage_ = taskTableTaskSelected;
      return nullptr;
    case taskTableActionSelectedHelp:
      if (key && help_.Close.Matches(*key)) stage_ = taskTableActionSelected;
      return nullptr;
    case taskTableTaskSelected:
      return updateTaskSelected(msg);
    case taskTableActionSelected:
      return updateActionSelected(msg);
    case taskTableLoadingDiff:
    case taskTableLoadingPatch:
      return key ? updateLoading(msg) : nullptr;
    case taskTableConfirmApply:
      return key ? updateConfirmApply(*key) : nullptr;
    case taskTableShowDiff:
      return updateShowDiff(msg);
  }
  return nullptr;
}

term::Cmd taskTableView::updateList(const term::KeyMsg& key) {
  log::Debug("taskTableView.taskTableList", "KeyMsg", key.String());
  const taskTableListKeyMap& k = listKeys_;
  if (k.Quit.Matches(key)) return term::Quit();
  // "?" typed into a search is part of it.
  if (k.Help.Matches(key) && search_.Value().empty()) {
    stage_ = taskTableListHelp;
    return nullptr;
  }
  // Both act on the session under the cursor, so only while the rows are on screen.
  if (k.Delete.Matches(key) || k.Select.Matches(key)) {
    const taskTableRow* row = rowsDrawn() ? list_.selected() : nullptr;
    if (!row) return nullptr;
    selectedTaskRow_ = *row;
    // ctrl+d is also how terminal users leave a program, and a deletion cannot be undone.
    stage_ = k.Delete.Matches(key) ? taskTableConfirmDelete : taskTableTaskSelected;
    return nullptr;
  }
  if (k.Refresh.Matches(key)) {
    // A listing under way is not started again.
    if (loading()) return nullptr;
    return askForListing();
  }
  if (k.Leave.Matches(key)) {
    listing_.reset();
    stage_ = taskTableList;
    return Yield<hideTaskTableMsg>();
  }
  if (k.Up.Matches(key) || k.Down.Matches(key) || k.PageUp.Matches(key) || k.PageDown.Matches(key) || k.Home.Matches(key) ||
      k.End.Matches(key)) {
    using move = sessionList::move;
    move m = k.Up.Matches(key)         ? move::Up
             : k.Down.Matches(key)     ? move::Down
             : k.PageUp.Matches(key)   ? move::PageUp
             : k.PageDown.Matches(key) ? move::PageDown
             : k.Home.Matches(key)     ? move::Home
                                       : move::End;
    taskTable_.Focus();
    taskTable_.UpdateViewport();
    list_.moveCursor(m, taskTable_.VisibleRowCount());
    if (!list_.tableRows().empty()) placeCursor(list_.cursor());
    return nullptr;
  }
  return updateSearch(key);
}

// Typing goes to the search box, which filters the sessions; once it starts with "/" it is the
// palette's, and each change is announced for the application model to follow.
term::Cmd taskTableView::updateSearch(const term::KeyMsg& key) {
  bool erased = listKeys_.Erase.Matches(key);
  if (!erased) log::Debug("taskTableView.taskTableList.default");
  term::Cmd cmd = search_.Update(key);
  std::string value = search_.Value();
  if (!slashCmdsView::TriggerOnInput(value)) onFilterValue(value);
  return term::Batch(std::move(cmd), [erased] { return term::Msg(paletteInputMsg{erased}); });
}

// The question after ctrl+d: "y" deletes, "n" or esc keeps the session; other keys wait.
term::Cmd taskTableView::answerDelete(const term::KeyMsg& key) {
  if (listKeys_.Quit.Matches(key)) return term::Quit();
  if (deleteKeys_.No.Matches(key)) {
    backToList();
    return nullptr;
  }
  if (!deleteKeys_.Yes.Matches(key)) return nullptr;
  backToList();
  std::string id = selectedTaskRow_.ID;
  flow::RequestConfig config = attr_->RequestConfig;
  // The list reload that follows shows whether the session is gone.
  return [id, config]() -> term::Msg {
    (void)flow::DeleteTask(term::CommandContext(), id, config);
    return fetchTasksMsg{};
  };
}

}  // namespace tolva::tui

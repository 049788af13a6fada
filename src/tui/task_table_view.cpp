/*
 * Drives the session table from key presses and messages to the drawn text, and carries out the
 * actions on a chosen session. Update passes keys and answers to the handler of the current stage,
 * and view draws that same stage, so a new stage needs a branch in both. New rows go through
 * refreshCells, applyFilter and showRows in that order, which keeps the sessions, their rendered
 * cells and the map from table rows to sessions in step. Patches are fetched, checked and applied
 * in returned commands; a fetched patch comes back as a message naming its session and is matched
 * against loadingDiff_ or loadingPatch_.
 */
#include "tui/task_table_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "base/log.h"
#include "flow/service.h"
#include "dottolva/applied.h"
#include "fs/browser.h"
#include "fs/git_util.h"
#include "fs/text.h"
#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "term/operation.h"
#include "term/key.h"
#include "theme/render.h"
#include "tui/spinners.h"
#include "tui/task_table.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

// Only leads on to the pull options: execute has no command to run, and updateTaskSelected takes
// the next stage from nextStage. view compares selectedActionRow with this action's address before
// it draws those options.
class Pull final : public taskTableAction {
 public:
  std::string description() const override { return "Choose how to bring the session's latest patch home"; }
  term::Cmd execute(const taskTableRow&, const flow::RequestConfig&, const taskTableDeps&, const base::Context&) const override {
    return nullptr;
  }
  std::string name() const override { return "task:pull"; }
  eTaskTableStage nextStage() const override { return taskTableActionSelected; }
  std::vector<std::string> toTableRow() const override { return {name(), "Pull the latest code into the working directory"}; }
};

// Keeps the action list on screen while the browser starts. Success answers with an empty message;
// a failure prints the URL, so that the user can still reach the page by hand.
class Open final : public taskTableAction {
 public:
  std::string description() const override { return "Open the session's page in the web app"; }
  term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps& deps,
                    const base::Context&) const override {
    std::string url = fmt::format("{}/session/{}", config.WebUrl, row.ID);
    // deps.openBrowser replaces the real opener when it is set. The command captures url and open
    // by value, because it runs after execute has returned.
    auto open = deps.openBrowser ? deps.openBrowser : [](std::string_view u) { return fs::OpenBrowser(u); };
    // Starting a browser can take a while: never on the event loop.
    return [url, open]() -> term::Msg {
      if (auto st = open(url); !st) {
        return term::PrintLineMsg{
            fmt::format("Failed to open browser: {}. Please navigate to the URL {} manually.", st.error().message(), url)};
      }
      return {};
    };
  }
  std::string name() const override { return "task:open"; }
  eTaskTableStage nextStage() const override { return taskTableTaskSelected; }
  std::vector<std::string> toTableRow() const override {
    return {name(), "Open the task in the website using the default browser"};
  }
};

// The sequence enters the alternate screen before the fetch begins, so the wait is already drawn
// there. updateActionSelected stays in its stage during the fetch, and diffArrived moves on to the
// viewer; neither asks nextStage.
class ShowDiff final : public taskTableAction {
 public:
  std::string description() const override { return "Show the session's latest patch side by side"; }
  term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps&,
                    const base::Context& ctx) const override {
    auto fetch = flow::FetchLatestDiff(ctx, config, row.ID);
    // The answer names its session: the user may have moved on to another one meanwhile.
    return term::Sequence(term::EnterAltScreen(), [fetch, id = row.ID] { return term::Msg(remoteDiffMsg{id, fetch()}); });
  }
  std::string name() const override { return "show diff"; }
  eTaskTableStage nextStage() const override { return taskTableShowDiff; }
  std::vector<std::string> toTableRow() const override { return {name(), "Show diff in the terminal"}; }
};

// Fetches the patch and checks it in one command, but does not apply it: ReviewPatch answers with
// a patchReviewMsg, and the patch is applied only after updateConfirmApply gets a yes.
class PatchDiff final : public taskTableAction {
 public:
  std::string description() const override { return "Apply the session's latest patch to the local checkout"; }
  term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps& deps,
                    const base::Context& ctx) const override {
    auto fetch = flow::FetchLatestDiff(ctx, config, row.ID);
    fs::ProcessRunner* runner = deps.runner ? deps.runner : &fs::RealRunner();
    // Theme and width are copied before the command is made, so that it does not read the shared
    // attributes while it runs beside the event loop. runner stays a plain pointer and has to
    // outlive the command.
    const SharedAttr& attr = TheSharedAttr();
    theme::Theme t = attr.Theme;
    int width = attr.Width;
    // The fetch and git both take time: the screen keeps drawing meanwhile.
    return [fetch, runner, t, width, id = row.ID, name = deps.repoFullName]() -> term::Msg {
      return ReviewPatch(id, fetch(), *runner, name, t, width);
    };
  }
  std::string name() const override { return "patch diff"; }
  eTaskTableStage nextStage() const override { return taskTableList; }
  std::vector<std::string> toTableRow() const override { return {name(), "Patch diff to the local repo"}; }
};

// The fallback of ResolveTaskTableAction for a name it does not know. It is left out of Registry,
// so even its own name reaches it only through that fallback.
class Null final : public taskTableAction {
 public:
  std::string description() const override { return "Nothing"; }
  term::Cmd execute(const taskTableRow&, const flow::RequestConfig&, const taskTableDeps&, const base::Context&) const override {
    return nullptr;
  }
  std::string name() const override { return "task:null"; }
  eTaskTableStage nextStage() const override { return taskTableList; }
  std::vector<std::string> toTableRow() const override { return {name(), "An action that should never happen"}; }
};

// Holds pointers to the accessors' single instances, which stay valid while the program runs. An
// action missing here could still be listed in an option table, but choosing it would end in the
// Null action.
const std::vector<const taskTableAction*>& Registry() {
  static const std::vector<const taskTableAction*> registry = {
      &taskTableActionPull(), &taskTableActionOpen(), &taskTableActionPullAndShowDiff(),
      &taskTableActionPullAndPatchDiff()};
  return registry;
}

// The "unknown" fallback has to match the one in groupRowsByRepo: showRows counts these keys to
// decide whether headers are needed, and groupRowsByRepo then makes the headers.
std::string RepoKey(const taskTableRow& row) { return row.RepoFullName.empty() ? "unknown" : row.RepoFullName; }

widgets::Table OptionTable(const SharedAttr& attr, std::vector<widgets::Row> rows) {
  // The columns below start at width 0 and get their real widths from redrawLayout. Their titles
  // are empty because the rows explain themselves: an action's name, then what it does.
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

// Narrows the columns until they fit `room` cells: the proportions hold where they fit, and
// otherwise the description gives way first, as the column that reads best cut, then the
// repository, the status and the last activity, each down to a width that still says something.
void FitColumns(std::vector<int>& widths, int room) {
  // The excess in cells. It is negative when there is room to spare, and the loop below then
  // leaves the widths as they are.
  int over = -room;
  for (int w : widths) over += w;
  struct Give {
    size_t column;
    int least;
  };
  // Widths 5, 12, 7, 7, 9 add up to 40. For a room of 30 the description gives 5, the repository
  // 2, the status 2 and the last activity 1, which leaves 5, 7, 5, 6, 7. Once each column is at
  // its least width the rest of the excess stays, so the table can come out wider than the room.
  for (Give g : {Give{1, 7}, Give{2, 5}, Give{4, 7}, Give{3, 5}}) {
    if (over <= 0) return;
    int take = std::min(over, std::max(widths[g.column] - g.least, 0));
    widths[g.column] -= take;
    over -= take;
  }
}

}  // namespace

// Each accessor returns the one instance of its action, made on first use. updateActionSelected
// and view tell actions apart by comparing addresses, which would fail with copies.
const taskTableAction& taskTableActionPull() {
  static const Pull a;
  return a;
}
const taskTableAction& taskTableActionOpen() {
  static const Open a;
  return a;
}
const taskTableAction& taskTableActionPullAndShowDiff() {
  static const ShowDiff a;
  return a;
}
const taskTableAction& taskTableActionPullAndPatchDiff() {
  static const PatchDiff a;
  return a;
}
const taskTableAction& taskTableActionNull() {
  static const Null a;
  return a;
}

// The option tables carry only text, so a chosen row is turned back into its action by the first
// cell, which toTableRow fills with name(). An unknown name gives the Null action, so callers need
// no check for a missing result.
const taskTableAction& ResolveTaskTableAction(std::string_view name) {
  for (const taskTableAction* a : Registry()) {
    if (a->name() == name) return *a;
  }
  return taskTableActionNull();
}

// Turns a fetched patch into either a question or a refusal. Each early return fills in text to
// print and does not set confirm; only a patch that checked clean reaches the end, where confirm
// is set and the patch text is kept for applying.
patchReviewMsg ReviewPatch(const std::string& sessionID, const flow::ShowLocalDiffMsg& fetched, fs::ProcessRunner& runner,
                           const std::function<std::string(const std::string&)>& repoFullName, const theme::Theme& t,
                           int width) {
  patchReviewMsg review{.sessionID = sessionID};
  if (fetched.Err) {
    review.text = theme::RenderError(fmt::format("Failed to fetch diff from the remote VM: {}", ShownError(*fetched.Err)), t, width);
    return review;
  }
  if (fetched.Diff.empty()) {
    review.text = theme::RenderActionOutput("No diff found in the remote VM.", t, width);
    return review;
  }
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  // When the working directory cannot be read, "." is checked in its place. The check also finds
  // the top level of the checkout, which the naming below and the later apply both use.
  review.check = fs::CheckPatchAtTopLevel(base::Context(), ec ? "." : cwd, fetched.Diff, fs::PatchDirection::Forward, &runner);
  // Without a top level there is no checkout to patch. Err must be set whenever topLevel is empty,
  // since the message is taken from it.
  if (review.check.topLevel.empty()) {
    review.text = theme::RenderError(fmt::format("Failed to apply patch\nstdout: \nstderr: {}", review.check.Err->message()), t, width);
    return review;
  }
  // Asked here rather than taken from the background refresher, which may not have run yet.
  if (repoFullName) {
    // The name comes from the first source there is: the caller's function, then git at the top
    // level, then the directory's own name, so that a checkout in work/demo is called demo.
    review.repo = repoFullName(review.check.topLevel);
  } else if (auto git = fs::NewGitUtilWithPath(review.check.topLevel, &runner)) {
    review.repo = git->GetRepoFullName();
  } else {
    review.repo = std::filesystem::path(review.check.topLevel).filename().string();
  }
  if (!review.check.clean()) {
    std::string files;
    // Every rejection gets its own indented line, so the user sees at once all the places that
    // stand in the way.
    for (const auto& r : review.check.rejections) files += "\n  " + r.describe();
    review.text = theme::RenderError(fmt::format("Patch does not apply to '{}':{}\nNothing was changed.", review.repo, files), t, width);
    return review;
  }
  // The exact text that was checked travels with the review, so that a yes applies this patch
  // without a second fetch.
  review.confirm = true;
  review.patch = fetched.Diff;
  return review;
}

// Uses the directory and the patch stored in the review. What the user was asked about is
// therefore what gets applied, even if the session has a newer patch by then.
std::string ApplyReviewedPatch(const patchReviewMsg& review, fs::ProcessRunner& runner, const theme::Theme& t, int width) {
  dottolva::KeptApply applied = dottolva::ApplyAndKeep(review.sessionID, review.check.topLevel, review.patch, &runner);
  const fs::CommandOutput& out = applied.output;
  if (!out.ok()) {
    return theme::RenderError(fmt::format("Failed to apply patch\nstdout: {}\nstderr: {}", out.Stdout, out.Stderr), t, width);
  }
  // Applying and keeping are separate results: the patch can be in place although its copy for
  // undo failed. The text then gives the reason instead of an undo command.
  std::string undo = applied.kept ? fmt::format("Undo with: tolva remote pull --session {} --revert", review.sessionID)
                                  : fmt::format("The patch could not be kept for undo ({}).", applied.kept.error().message());
  return theme::RenderActionOutput("The diff is patched successfully.\n" + undo, t, width);
}

std::string toSelectedRowLabel(const taskTableRow& row) {
  std::string id = fmt::format("{}...", fs::CutToBytes(row.ID, 4));
  // A description of 70 bytes is cut to at most 64 and gets "...", while one of exactly 64 is
  // shown whole. The id above gets its dots whatever its length.
  std::string desc = row.Description.size() > 64 ? std::string(fs::CutToBytes(row.Description, 64)) + "..." : row.Description;
  return fmt::format("{}  {}  {}  {}  {}", id, desc, RepoKey(row), toLastUpdatedString(row.LastUpdated), row.Status);
}

// Service text on one line, without anything a terminal would act on.
std::string OneLine(std::string_view text) {
  // Newlines and tabs are handled after the stripping and become one space each, so the words on
  // both sides of them stay apart.
  std::string out = styling::StripTerminalControls(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

std::string deleteQuestion(const taskTableRow& row) {
  // Both texts go through OneLine because view shows the question where the one-line key help
  // normally stands.
  return fmt::format("Delete session {} \"{}\"? (y/n)", OneLine(row.ID), OneLine(row.Title));
}

// Appends one entry to map for each returned row: -1 for a header, otherwise the session's index
// in rows. For repositories a, b, a the result is header a, sessions 0 and 2, header b, session 1,
// and map gains -1, 0, 2, -1, 1. map is not cleared here, so the caller has to pass it empty if
// its entries are to match the table's rows.
std::vector<widgets::Row> groupRowsByRepo(const std::vector<taskTableRow>& rows, const std::vector<int>& indices,
                                          std::vector<int>& map, const std::vector<widgets::Row>* cells) {
  std::vector<widgets::Row> out;
  if (indices.empty()) return out;
  // Keys point into the rows: no text is copied per session.
  std::vector<std::string_view> keys;
  // The hash map has no order to rely on, so keys records the repositories as they first appear.
  // Its views point into rows, which must not change while they are used.
  std::unordered_map<std::string_view, std::vector<int>> byKey;
  for (int i : indices) {
    const std::string& repo = rows[static_cast<size_t>(i)].RepoFullName;
    std::string_view key = repo.empty() ? std::string_view("unknown") : std::string_view(repo);
    auto [it, fresh] = byKey.try_emplace(key);
    if (fresh) keys.push_back(key);
    it->second.push_back(i);
  }
  for (std::string_view key : keys) {
    out.push_back({"", fmt::format("  # {}", key), "", "", ""});
    map.push_back(-1);
    for (int i : byKey[key]) {
      // cells, when given, has to be indexed like rows; it saves rendering each session again.
      out.push_back(cells ? (*cells)[static_cast<size_t>(i)] : rows[static_cast<size_t>(i)].ToTableRow());
      map.push_back(i);
    }
  }
  return out;
}

// The groups hold the addresses of this map's own bindings, so a changed help text, such as the
// one the constructor may give Leave, shows up in the panel.
std::vector<widgets::HelpGroup> taskTableListKeyMap::FullHelp() const {
  return {{&Up, &Down, &PageUp, &PageDown, &Home, &End}, {&Select, &Refresh, &Delete, &Erase, &Leave, &Help, &Quit}};
}

std::string taskTableListKeyMap::HelpLineText() const {
  return " " + widgets::HelpLineText({{{&Select}}, {{&Refresh}}, {{&Delete}}, {{&Quit}}});
}

std::vector<widgets::HelpGroup> taskTableOptionsKeyMap::FullHelp(const widgets::TableKeyMap& table) const {
  return {table.FullHelp(), {&Select, &Back, &Help}};
}

std::string taskTableOptionsKeyMap::HelpLineText() const {
  return " " + widgets::HelpLineText({{{&Select}}, {{&Back}}});
}

taskTableView NewTaskTableView(slashCmdsView* slashCmd, SharedAttr& attr, taskTableDeps deps) {
  return taskTableView(slashCmd, attr, std::move(deps));
}

// Creates the widgets with their styles and leaves the sizes to redrawLayout, which has to come
// last because it reads the table's styles. The table has no sessions until setRows is called.
taskTableView::taskTableView(slashCmdsView* slashCmd_, SharedAttr& attr, taskTableDeps deps)
    : slashCmd(slashCmd_), attr_(&attr), deps_(std::move(deps)) {
  log::Debug("NewTaskTable", "width", attr.Width - 6);
  if (HybridMode()) listKeys.Leave.SetHelp("esc", "back to the conversation");
  widgets::TableStyles styles = widgets::DefaultTableStyles();
  styles.Header = attr.Theme.TaskTableHeaderStyle;
  styles.Selected = attr.Theme.TaskTableRowSelectedStyle;
  taskTable = NewTaskTable(styles, attr.Width - 6);
  optionTable = OptionTable(attr, {taskTableActionPull().toTableRow(), taskTableActionOpen().toTableRow()});
  pullOptionsTable =
      OptionTable(attr, {taskTableActionPullAndShowDiff().toTableRow(), taskTableActionPullAndPatchDiff().toTableRow()});

  search.SetHeight(1);
  search.MaxHeight = 1;
  search.Prompt = "> ";
  search.Placeholder = "Search sessions or type / to use commands";
  search.ShowLineNumbers = false;
  // The box is one line high; with this binding on, a newline key could put part of the search
  // text out of sight.
  search.KeyMap.InsertNewline.SetEnabled(false);
  search.FocusedStyle.Base = attr.Theme.TaskTableSearchStyle;
  search.BlurredStyle.Base = attr.Theme.TaskTableSearchStyle;
  search.SetWidth(100);
  search.Focus();
  redrawLayout();
}

// Works out all sizes from the shared width and height, so it can run again after each resize
// without knowing the old size.
void taskTableView::redrawLayout() {
  int w = attr_->Width;
  int a = w - 6;
  auto part = [a](double f, int least) { return std::max(static_cast<int>(std::floor(f * a)), least); };
  // For a width of 106, a is 100 and the widths start as 5, 40, 15, 15, 20. If each of the five
  // columns has a frame of 2, the room is 90 and FitColumns takes 5 from the description.
  std::vector<int> widths = {5, part(0.4, 7), part(0.15, 5), part(0.15, 5), part(0.19999999999999998, 7)};
  const widgets::TableStyles& styles = taskTable.Styles();
  // Titles and cells share the same columns, so the wider of their two frames is set aside.
  int frame = std::max(styles.Header.GetHorizontalFrameSize(), styles.Cell.GetHorizontalFrameSize());
  FitColumns(widths, a - frame * static_cast<int>(widths.size()));
  std::vector<widgets::Column> columns;
  for (size_t i = 0; i < widths.size(); ++i) {
    columns.push_back({fs::PadToCenter(kTaskTableTitles[i], widths[i]), widths[i]});
  }
  taskTable.SetColumns(std::move(columns));
  // The height jumps between the two cases: 20 lines give 6, while 21 give int(12.6) + 2 = 14.
  int height = attr_->Height <= 20 ? 6 : static_cast<int>(0.6 * attr_->Height) + 2;
  for (widgets::Table* t : {&taskTable, &optionTable, &pullOptionsTable}) {
    t->SetWidth(a);
    t->SetHeight(height);
  }
  int quarter = static_cast<int>(std::floor(0.25 * a));
  int rest = static_cast<int>(std::floor(3 * (0.25 * a)));
  for (widgets::Table* t : {&optionTable, &pullOptionsTable}) t->SetColumns({{"", quarter}, {"", rest}});
  search.SetWidth(w - 6);
}

// Fills the table with the given sessions and rebuilds rowIndexToDataIdx beside it. Entry r
// belongs to table row r and holds an index into rows, or -1 for a header. The two have to change
// together, since the cursor, the position label and the header lines are all worked out through
// this map.
void taskTableView::showRows(const std::vector<int>& indices, const std::string& keepID) {
  rowIndexToDataIdx.clear();
  // Two different repositories settle the question, so the scan stops there. With a single one a
  // header would tell nothing new, and the sessions are listed without it.
  std::set<std::string> keys;
  for (int i : indices) {
    keys.insert(RepoKey(rows[static_cast<size_t>(i)]));
    if (keys.size() > 1) break;
  }
  std::vector<widgets::Row> tableRows;
  if (keys.size() > 1) {
    tableRows = groupRowsByRepo(rows, indices, rowIndexToDataIdx, &cells_);
  } else {
    tableRows.reserve(indices.size());
    for (int i : indices) {
      tableRows.push_back(cells_[static_cast<size_t>(i)]);
      rowIndexToDataIdx.push_back(i);
    }
  }
  taskTable.SetRows(std::move(tableRows));
  // The cursor stays on its session, wherever the new order or the filter put it: a key pressed
  // just after a reload acts on the session the user was looking at.
  if (!keepID.empty()) {
    // If the session is gone or filtered out, nothing matches and the cursor stays where SetRows
    // left it.
    for (size_t r = 0; r < rowIndexToDataIdx.size(); ++r) {
      int i = rowIndexToDataIdx[r];
      if (i >= 0 && rows[static_cast<size_t>(i)].ID == keepID) {
        taskTable.SetCursor(static_cast<int>(r));
        break;
      }
    }
  }
  // From the first listing on, enter always has a session to act on.
  if (isHeaderRow(taskTable.Cursor())) placeCursor(nearestSession(taskTable.Cursor(), 1));
  taskTable.UpdateViewport();
}

// cells_ holds one rendered row for each entry of rows, at the same index. showRows takes its
// table rows from here, so that typing a search renders nothing again; the cache has to be rebuilt
// after rows changes and before applyFilter runs.
void taskTableView::refreshCells() {
  cells_.clear();
  cells_.reserve(rows.size());
  for (const taskTableRow& row : rows) cells_.push_back(row.ToTableRow());
}

term::Cmd taskTableView::startSpinner() {
  spinner = RandomSpinner();
  return spinner.Tick();
}

term::Cmd taskTableView::startFetching() {
  // A second call during a listing must not pick a new spinner: the ticks on their way belong to
  // the old one, and the animation would lose them.
  if (fetchingTasks) return nullptr;
  fetchingTasks = true;
  return startSpinner();
}

// Copies the wait for the listing from another table, with the function that cancels it, so esc
// here still stops that listing. A patch being fetched is not taken over.
void taskTableView::takeLoadingFrom(const taskTableView& other) {
  fetchingTasks = other.fetchingTasks;
  cancelFunc = other.cancelFunc;
  spinner = other.spinner;  // the ticks on their way are addressed to it
}

std::string taskTableView::waitingLine(std::string_view what) const {
  return fmt::format("\n {} {}... Please wait  (esc to cancel)\n", spinner.View(), what);
}

// Every reload keeps the search text applied: the rows on screen never widen to the whole list
// behind the user's back.
void taskTableView::setRows(std::vector<taskTableRow> newRows) {
  // fetchingTasks is not touched here. As long as it is set, view keeps the waiting line and the
  // new rows stay hidden.
  loaded_ = true;
  // Read before rows is replaced, because cursorID finds the session through the old map and the
  // old rows.
  std::string keep = cursorID();
  rows = std::move(newRows);
  refreshCells();
  applyFilter(search.Value(), keep);
}

void taskTableView::onFilterValue(std::string_view text) { applyFilter(text, cursorID()); }

void taskTableView::applyFilter(std::string_view text, const std::string& keepID) {
  log::Debug("onFilterValue in task table model", "val", text);
  // An empty search lists every session in its loaded order.
  if (text.empty()) {
    std::vector<int> all(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) all[i] = static_cast<int>(i);
    showRows(all, keepID);
    return;
  }
  // Only the search text is lowercased, so searchVal has to hold lowercase text already.
  std::string lower = fs::ToLowerUnicode(text);
  std::vector<std::string_view> terms;
  // The terms are views into lower, which has to outlive them. One matching term is enough: "fix
  // api" finds sessions with "fix" as well as those with "api". The break below adds a session
  // once even if several terms match.
  std::string_view rest = lower;
  for (;;) {
    size_t sp = rest.find(' ');
    terms.push_back(rest.substr(0, sp));
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  std::vector<int> matches;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (std::string_view term : terms) {
      if (rows[i].searchVal.find(term) != std::string::npos) {
        matches.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  showRows(matches, keepID);
}

// Works on the table's finished text: a line is replaced only where the map marks its row as a
// header, and session lines pass through as they were drawn.
std::string taskTableView::styleTableOutput(std::string_view text) const {
  auto lines = styling::SplitLines(text);
  int titleLines = styling::Height(taskTable.HeadersView());
  styling::Style grey = styling::Style().Foreground("8");
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    int row = static_cast<int>(i) - titleLines + taskTable.Offset();
    bool header = static_cast<int>(i) >= titleLines && row < static_cast<int>(rowIndexToDataIdx.size()) &&
                  rowIndexToDataIdx[static_cast<size_t>(row)] == -1;
    if (i) out += '\n';
    out += header ? grey.Render(headerLine(row)) : std::string(lines[i]);
  }
  return out;
}

// A repository's name is longer than a description column is wide at small sizes: its header
// row, which has no other cells, lends it the whole row.
std::string taskTableView::headerLine(int row) const {
  const auto& columns = taskTable.Columns();
  const widgets::Row& cells = taskTable.Rows()[static_cast<size_t>(row)];
  const styling::Style& cell = taskTable.Styles().Cell;
  // The name starts where the description's text would: a first column of 5 with a cell frame of 2
  // and a padding of 2 gives 5 + 2 + 1 = 8.
  int indent = (columns.empty() ? 0 : columns[0].Width + cell.GetHorizontalFrameSize()) + cell.GetHorizontalPadding() / 2;
  int room = std::max(taskTable.Width() - indent, 0);
  std::string text = std::string(static_cast<size_t>(indent), ' ') +
                     styling::Truncate(cells.size() > 1 ? OneLine(cells[1]) : "", room, "…");
  int cells_wide = styling::StringWidth(text);
  // Filled up to the table's width, so the line covers as many cells as the table is wide and the
  // box's right edge stays straight.
  if (cells_wide < taskTable.Width()) text.append(static_cast<size_t>(taskTable.Width() - cells_wide), ' ');
  return text;
}

// A row outside the map counts as no header, so callers may ask about row - 1 without testing for
// the first row.
bool taskTableView::isHeaderRow(int row) const {
  return row >= 0 && row < static_cast<int>(rowIndexToDataIdx.size()) && rowIndexToDataIdx[static_cast<size_t>(row)] == -1;
}

// Returns the row itself if it holds a session, otherwise the first session in direction dir, and
// failing that the first one the other way. With the map -1, 0, 2, -1, 1, moving up from row 1
// asks for row 0, finds nothing above it and comes back to row 1. The result is -1 when there is
// no session at all.
int taskTableView::nearestSession(int row, int dir) const {
  int n = static_cast<int>(rowIndexToDataIdx.size());
  for (int d : {dir, -dir}) {
    for (int r = row; r >= 0 && r < n; r += d) {
      if (!isHeaderRow(r)) return r;
    }
  }
  return -1;
}

// A header row names the sessions under it, so it is never the cursor's place: moves step over
// it, and when its first session comes to the top of the box the header comes into sight too.
void taskTableView::placeCursor(int row) {
  // nearestSession gives -1 when no session is shown; the cursor then stays where it is.
  if (row < 0) return;
  taskTable.SetCursor(row);
  // Setting the cursor on the header scrolls it into sight, and setting it back on the session
  // leaves the scroll as it is. In a box with one visible row the second step would scroll the
  // header out again, so both are left out.
  if (isHeaderRow(row - 1) && taskTable.Offset() == row && taskTable.VisibleRowCount() > 1) {
    taskTable.SetCursor(row - 1);
    taskTable.SetCursor(row);
  }
}

void taskTableView::moveCursor(const term::KeyMsg& key) {
  int n = static_cast<int>(rowIndexToDataIdx.size());
  if (n == 0) return;
  // At least 1, so the page keys still move in a box without visible rows.
  int page = std::max(taskTable.VisibleRowCount(), 1);
  int from = taskTable.Cursor();
  int to = from, dir = 1;
  const taskTableListKeyMap& k = listKeys;
  // dir tells nearestSession where to look first when the target is a header, so that a move goes
  // on in its own direction. End looks upward, as nothing lies below it.
  if (k.Up.Matches(key)) to = from - 1, dir = -1;
  else if (k.Down.Matches(key)) to = from + 1;
  else if (k.PageUp.Matches(key)) to = from - page, dir = -1;
  else if (k.PageDown.Matches(key)) to = from + page;
  else if (k.Home.Matches(key)) to = 0;
  else if (k.End.Matches(key)) to = n - 1, dir = -1;
  // With 8 rows and a page of 10, page down from row 3 aims at 13 and is clamped to 7.
  placeCursor(nearestSession(std::clamp(to, 0, n - 1), dir));
}

std::string taskTableView::positionLabel() const {
  // Headers count as rows here, since they take up lines in the box too. When everything fits, no
  // label is needed.
  if (static_cast<int>(taskTable.Rows().size()) <= taskTable.VisibleRowCount()) return "";
  // Only sessions are counted: with the map -1, 0, 2, -1, 1 and the cursor on row 2 the label
  // reads " 2 of 3 ".
  int k = 0, total = 0;
  for (size_t r = 0; r < rowIndexToDataIdx.size(); ++r) {
    if (rowIndexToDataIdx[r] == -1) continue;
    ++total;
    if (static_cast<int>(r) <= taskTable.Cursor()) ++k;
  }
  return fmt::format(" {} of {} ", k, total);
}

// Translates the cursor into an index into rows. It gives -1 on a header, in an empty table or for
// a cursor past the end, so callers have to test the result before they index.
int taskTableView::cursorDataIndex() const {
  int cursor = taskTable.Cursor();
  if (cursor < 0 || cursor >= static_cast<int>(taskTable.Rows().size())) return -1;
  if (cursor >= static_cast<int>(rowIndexToDataIdx.size())) return -1;
  return rowIndexToDataIdx[static_cast<size_t>(cursor)];
}

// A session is remembered by its id, because after a reload the same index may belong to another
// one.
std::string taskTableView::cursorID() const {
  int idx = cursorDataIndex();
  if (idx < 0 || idx >= static_cast<int>(rows.size())) return "";
  return rows[static_cast<size_t>(idx)].ID;
}

// rows holds all loaded sessions, not just the matches. A search without a match therefore still
// passes here, and it is cursorDataIndex that reports that there is nothing to act on.
bool taskTableView::rowsDrawn() const {
  return stage == taskTableList && !fetchingTasks && !rows.empty();
}

term::Cmd taskTableView::Update(const term::Msg& msg) {
  log::Debug("taskTableView received a msg");
  // Refreshes, resizes and spinner ticks are handled before the stage is looked at, so they work
  // the same on every screen.
  if (msg.is<refreshMsg>()) {
    std::string keep = cursorID();
    refreshCells();
    applyFilter(search.Value(), keep);
    return nullptr;
  }
  if (msg.is<term::WindowSizeMsg>()) {
    redrawLayout();
    return nullptr;
  }
  if (msg.is<widgets::SpinnerTickMsg>()) {
    // The animation runs only while something loads; the chain of ticks ends with it.
    if (!fetchingTasks && loadingDiff_.empty() && loadingPatch_.empty()) return nullptr;
    return spinner.Update(msg);
  }
  // Open help takes the keys, so none of them reaches the screen behind it. Other messages go on
  // to the stage, so a patch that arrives meanwhile is still received.
  if (const auto* key = msg.as<term::KeyMsg>(); key && help_.open()) {
    help_.Update(*key);
    return nullptr;
  }
  switch (stage) {
    case taskTableList:
      if (const auto* key = msg.as<term::KeyMsg>()) return updateList(*key);
      return nullptr;
    case taskTableTaskSelected:
      return updateTaskSelected(msg);
    case taskTableActionSelected:
      return updateActionSelected(msg);
    case taskTableShowDiff:
      return updateShowDiff(msg);
  }
  return nullptr;
}

term::Cmd taskTableView::updateList(const term::KeyMsg& key) {
  log::Debug("taskTableView.taskTableList", "KeyMsg", key.String());
  const taskTableListKeyMap& k = listKeys;
  // Quit is tested before the delete question, so it works while the question is open. All other
  // keys go to answerDelete until it is settled.
  if (k.Quit.Matches(key)) return term::Quit();
  if (pendingDelete_) return answerDelete(key);
  // "?" typed into a search is part of it.
  if (k.Help.Matches(key) && search.Value().empty()) {
    help_.show();
    return nullptr;
  }
  // Both act on the session under the cursor, so only while the rows are on screen.
  if (k.Delete.Matches(key)) {
    // The question below keeps its own copy of the row, so a reload while it is open does not
    // change which session the answer is about.
    int idx = rowsDrawn() ? cursorDataIndex() : -1;
    if (idx < 0) return nullptr;
    // ctrl+d is also how terminal users leave a program, and a deletion cannot be undone.
    pendingDelete_ = rows[static_cast<size_t>(idx)];
    return nullptr;
  }
  if (k.Select.Matches(key)) {
    int idx = rowsDrawn() ? cursorDataIndex() : -1;
    if (idx < 0) return nullptr;
    // The option screens work on this copy, so rows can be replaced while they are open.
    selectedTaskRow = rows[static_cast<size_t>(idx)];
    stage = taskTableTaskSelected;
    return nullptr;
  }
  if (k.Refresh.Matches(key)) {
    // A listing under way is not started again.
    if (fetchingTasks) return nullptr;
    // startFetching puts up the waiting line at once; the message is what asks for the listing
    // itself.
    return term::Batch(startFetching(), Yield<fetchTasksMsg>());
  }
  if (k.Leave.Matches(key)) {
    // Cancelling and clearing the flag belong together: with the flag left set, the table would
    // still show a wait for a listing that was given up.
    if (cancelFunc) cancelFunc();
    fetchingTasks = false;
    return Yield<hideTaskTableMsg>();
  }
  if (k.Erase.Matches(key)) {
    // The box is updated before its value is read, so the filter sees the text as it is after the
    // erasing. The true sent below tells an erasure from typing, which sends false.
    term::Cmd cmd = search.Update(key);
    std::string value = search.Value();
    // A search that opened the palette filters the palette, not the rows.
    if (!slashCmdsView::TriggerOnInput(value)) onFilterValue(value);
    return term::Batch(std::move(cmd), [] { return term::Msg(paletteInputMsg{true}); });
  }
  if (k.Up.Matches(key) || k.Down.Matches(key) || k.PageUp.Matches(key) || k.PageDown.Matches(key) || k.Home.Matches(key) ||
      k.End.Matches(key)) {
    taskTable.Focus();
    taskTable.UpdateViewport();
    moveCursor(key);
    return nullptr;
  }
  log::Debug("taskTableView.taskTableList.default");
  term::Cmd cmd = search.Update(key);
  std::string value = search.Value();
  // Text that opens the palette leaves the session filter as it was. The message goes out in both
  // cases, so its receiver also hears when the text stops being a command.
  if (!slashCmdsView::TriggerOnInput(value)) onFilterValue(value);
  return term::Batch(std::move(cmd), [] { return term::Msg(paletteInputMsg{false}); });
}

// The question after ctrl+d: "y" deletes, "n" or esc keeps the session; other keys wait.
term::Cmd taskTableView::answerDelete(const term::KeyMsg& key) {
  if (deleteKeys.No.Matches(key)) {
    pendingDelete_.reset();
    return nullptr;
  }
  if (!deleteKeys.Yes.Matches(key)) return nullptr;
  // Copied before the reset, which destroys the row. The command captures id and config by value
  // because it runs after this method has returned.
  std::string id = pendingDelete_->ID;
  pendingDelete_.reset();
  flow::RequestConfig config = attr_->RequestConfig;
  // The list reload that follows shows whether the session is gone.
  return [id, config]() -> term::Msg {
    (void)flow::DeleteTask(term::CommandContext(), id, config);
    return fetchTasksMsg{};
  };
}

term::Cmd taskTableView::updateTaskSelected(const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) {
    log::Debug("taskTableView.taskTableTaskSelected", "UnknownMsg", msg.TypeName());
    return optionTable.Update(msg);
  }
  log::Debug("taskTableView.taskTableTaskSelected", "KeyMsg", key->String());
  if (optionKeys.Back.Matches(*key)) {
    stage = taskTableList;
    // Puts the cursor back on the first action, ready for the next session that is chosen.
    optionTable.SetCursor(0);
    return nullptr;
  }
  if (optionKeys.Help.Matches(*key)) {
    help_.show();
    return nullptr;
  }
  if (optionKeys.Select.Matches(*key)) {
    const widgets::Row* row = optionTable.SelectedRow();
    if (!row || row->empty()) return nullptr;
    const taskTableAction& action = ResolveTaskTableAction((*row)[0]);
    // This is the only handler that sets it, and view needs it to be the Pull action before it
    // draws the pull options.
    selectedActionRow = &action;
    log::Debug("Enter pressed in task table model", "action", action.name());
    // For "task:pull" the stage becomes taskTableActionSelected and there is no command; for
    // "task:open" it stays as it is and the browser command is returned.
    stage = action.nextStage();
    return action.execute(selectedTaskRow, attr_->RequestConfig, deps_, term::NewOperation().context());
  }
  return optionTable.Update(msg);
}

term::Cmd taskTableView::updateConfirmApply(const term::KeyMsg& key) {
  log::Debug("taskTableView.taskTableActionSelected", "ConfirmKeyMsg", key.String());
  if (applyKeys.Yes.Matches(key)) {
    // The caller has made sure that pendingApply is set, which this dereference needs. Emptying it
    // right away ends the question, so a second "y" does not apply the patch twice.
    patchReviewMsg review = std::move(*pendingApply);
    pendingApply.reset();
    fs::ProcessRunner* runner = deps_.runner ? deps_.runner : &fs::RealRunner();
    theme::Theme t = attr_->Theme;
    int width = attr_->Width;
    return [review = std::move(review), runner, t, width]() -> term::Msg {
      return term::PrintLineMsg{ApplyReviewedPatch(review, *runner, t, width)};
    };
  }
  if (applyKeys.No.Matches(key)) {
    // The stage is unchanged, so the pull options come back once the question is gone.
    pendingApply.reset();
    return term::Println(theme::RenderActionOutput("Nothing was changed.", attr_->Theme, attr_->Width));
  }
  return nullptr;
}

term::Cmd taskTableView::diffArrived(const remoteDiffMsg& msg) {
  log::Debug("taskTableView.taskTableActionSelected", "ShowLocalDiffMsg", msg.diff.Diff.size());
  // loadingDiff_ holds the id that is awaited. Going back empties it, so an answer that arrives
  // later no longer matches.
  if (msg.taskID != loadingDiff_) {
    log::Debug("Dropping the patch of a session no longer on screen", "task", msg.taskID);
    return nullptr;
  }
  // An empty id lets the spinner's ticks run out and allows the next fetch.
  loadingDiff_.clear();
  cancelDiff_ = nullptr;
  stage = taskTableShowDiff;
  const flow::ShowLocalDiffMsg& diff = msg.diff;
  // The viewer opens in all three cases, with the error or the notice as its text, because the
  // terminal is already in the alternate screen.
  std::string content = diff.Err ? ShownError(*diff.Err) : diff.Diff.empty() ? "No diff found in the remote VM." : diff.Diff;
  sideBySideDiffView =
      NewSideBySideDiffView(fmt::format("Remote Changes: session {}", OneLine(msg.taskID)), std::move(content), *attr_,
                            deps_.viewerOptions);
  return nullptr;
}

term::Cmd taskTableView::updateActionSelected(const term::Msg& msg) {
  if (const auto* review = msg.as<patchReviewMsg>()) {
    // Given up with esc, or meant for a session the user has left.
    if (review->sessionID != loadingPatch_) return nullptr;
    loadingPatch_.clear();
    cancelDiff_ = nullptr;
    // A refusal brings its finished text, and the pull options return after it is printed.
    // Otherwise the review is stored as an open question, which view draws in their place.
    if (!review->confirm) return term::Println(review->text);
    pendingApply = *review;
    return nullptr;
  }
  // An open question takes the keys first, so back and select have no effect on the options until
  // it is answered.
  if (const auto* key = msg.as<term::KeyMsg>(); key && pendingApply) return updateConfirmApply(*key);
  if (const auto* diff = msg.as<remoteDiffMsg>()) return diffArrived(*diff);
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) {
    log::Debug("taskTableView.taskTableActionSelected", "UnknownMsg", msg.TypeName());
    return nullptr;
  }
  log::Debug("taskTableView.taskTableActionSelected", "KeyMsg", key->String());
  // Tested before the one-fetch guard below, so that back still works while a patch loads.
  if (optionKeys.Back.Matches(*key)) {
    stage = taskTableTaskSelected;
    pullOptionsTable.SetCursor(0);
    // Given up while the patch loads: the request stops, and an answer already on its way is
    // dropped.
    if (cancelDiff_) cancelDiff_();
    cancelDiff_ = nullptr;
    loadingPatch_.clear();
    // Only the fetch for the viewer entered the alternate screen, so a patch fetched for applying
    // has none to leave.
    if (loadingDiff_.empty()) return nullptr;
    loadingDiff_.clear();
    attr_->InAltScreen = false;
    return term::ExitAltScreen();
  }
  // One fetch at a time: a second enter while the first loads is not a second request.
  if (!loadingDiff_.empty() || !loadingPatch_.empty()) return nullptr;
  if (optionKeys.Help.Matches(*key)) {
    help_.show();
    return nullptr;
  }
  if (optionKeys.Select.Matches(*key)) {
    const widgets::Row* row = pullOptionsTable.SelectedRow();
    if (!row || row->empty()) return nullptr;
    const taskTableAction& action = ResolveTaskTableAction((*row)[0]);
    auto ctx = term::NewOperation().context();
    if (&action == &taskTableActionPullAndShowDiff()) {
      // Goes with the EnterAltScreen in ShowDiff's command: view draws the viewer only while this
      // flag is set.
      attr_->InAltScreen = true;
      loadingDiff_ = selectedTaskRow.ID;
    } else if (&action == &taskTableActionPullAndPatchDiff()) {
      loadingPatch_ = selectedTaskRow.ID;
    }
    // Holds the same context that execute gets below, so that back can stop this one request.
    cancelDiff_ = [ctx] { ctx.cancel(); };
    // Unlike in updateTaskSelected, the stage does not change here. The id set above makes view
    // draw the waiting line until the answer arrives.
    return term::Batch(action.execute(selectedTaskRow, attr_->RequestConfig, deps_, ctx), startSpinner());
  }
  return pullOptionsTable.Update(msg);
}

term::Cmd taskTableView::updateShowDiff(const term::Msg& msg) {
  // With the viewer's key help open, esc closes the help, not the viewer.
  if (const auto* key = msg.as<term::KeyMsg>();
      key && !sideBySideDiffView.helpOpen() && sideBySideDiffView.keys().Leave.Matches(*key)) {
    log::Debug("taskTableView.taskTableShowDiff", "KeyMsg", key->String());
    // Leads to the session's actions, one screen further back than the pull options the viewer was
    // opened from.
    stage = taskTableTaskSelected;
    attr_->InAltScreen = false;
    return term::ExitAltScreen();
  }
  return sideBySideDiffView.Update(msg);
}

// The label above shows the id's first bytes only; this whole one is there to be copied (for
// `tolva teleport`), so it is never cut.
std::string taskTableView::sessionIDLine() const { return " Session ID: " + OneLine(selectedTaskRow.ID); }

// "k of N" set into the box's bottom edge, right-aligned, where the list is longer than the box.
std::string taskTableView::withPosition(std::string box) const {
  std::string label = positionLabel();
  if (label.empty()) return box;
  const std::string& edge = attr_->Theme.TaskTableStyle.GetBorderStyle().bottom;
  std::string run;
  // The run is one cell longer than the label, and one edge piece is put back after it, so the
  // line keeps its width and its corner: " 2 of 3 " takes 8 cells and replaces a run of 9.
  for (int i = 0; i < styling::StringWidth(label) + 1; ++i) run += edge;
  size_t lastLine = box.rfind('\n');
  size_t at = box.rfind(run);
  // The run has to lie in the box's last line. A box too narrow for it, or a border without a
  // bottom edge, is returned unchanged.
  if (edge.empty() || at == std::string::npos || (lastLine != std::string::npos && at < lastLine)) return box;
  return box.replace(at, run.size(), label + edge);
}

std::string taskTableView::helpView() const {
  // In table mode the status line is drawn under this view.
  int height = attr_->Height - (HybridMode() ? 0 : 1);
  const theme::Theme& t = attr_->Theme;
  switch (stage) {
    case taskTableList:
      return help_.View("Keys of the session table", listKeys.FullHelp(),
                        "Typing searches; a search starting with / opens the commands.", t,
                        attr_->Width, height);
    case taskTableTaskSelected:
      return help_.View("Keys of the session's actions", optionKeys.FullHelp(optionTable.KeyMap), "", t, attr_->Width,
                        height);
    case taskTableActionSelected:
      return help_.View("Keys of the pull options", optionKeys.FullHelp(pullOptionsTable.KeyMap), "", t, attr_->Width,
                        height);
    case taskTableShowDiff:
      // The viewer brings its own key help, so this stage has no panel here.
      break;
  }
  return "";
}

std::string taskTableView::View() const { return view(false); }

std::string taskTableView::ViewUnderPalette() const { return view(true); }

std::string taskTableView::view(bool underPalette) const {
  const theme::Theme& t = attr_->Theme;
  int w = attr_->Width;
  if (help_.open() && stage != taskTableShowDiff) return helpView();
  switch (stage) {
    case taskTableList: {
      if (fetchingTasks) return waitingLine("Fetching sessions");
      // Tested before underPalette, so the reason for an empty list shows under the palette as
      // well.
      if (rows.empty()) {
        // Not loaded is not empty: the listing was given up or failed (its error is printed above).
        std::string text = !attr_->IsLoggedIn()
                               ? "\n Tolva authentication is required. Please use the /login command to authenticate.\n"
                           : loaded_ ? "\n The task table is empty. Create a new task using the /new command!\n"
                                     : "\n The sessions are not loaded. Press ctrl+r to load them.\n";
        return styling::JoinVertical(styling::Left, search.View(), text);
      }
      if (underPalette) return search.View();
      // The order matters: headers are restyled in the bare table text, whose lines still match
      // the table's rows, then the box is drawn round it, and only then is there an edge to set
      // the label into.
      std::string table = withPosition(t.TaskTableStyle.Render(styleTableOutput(taskTable.View())));
      // While a deletion waits for its answer, the question takes the place of the key help under
      // the box.
      std::string help = pendingDelete_ ? theme::RenderError(" " + deleteQuestion(*pendingDelete_), t, w)
                                        : HelpLineWithHelpKey(listKeys.HelpLineText(), listKeys.Help, t, w);
      return styling::JoinVertical(styling::Left, search.View(), table, help);
    }
    case taskTableTaskSelected:
      return styling::JoinVertical(styling::Left, theme::RenderTaskTableSelectTaskLabel(toSelectedRowLabel(selectedTaskRow), t, w),
                                   sessionIDLine(), optionTable.View(),
                                   HelpLineWithHelpKey(optionKeys.HelpLineText(), optionKeys.Help, t, w));
    case taskTableActionSelected:
      if (selectedActionRow != &taskTableActionPull()) return " Unexpected state, something is wrong";
      // A question and a running fetch do not overlap: updateActionSelected empties loadingPatch_
      // before it stores the review.
      if (pendingApply) {
        const fs::PatchCheck& check = pendingApply->check;
        size_t n = check.files.size();
        // One file with 3 added lines and 1 deleted reads " Apply 1 file (+3 −1) to demo? (y/n)";
        // any other number of files gets the "s". Below it each file has its own line, where a
        // binary one shows no line counts.
        std::string ask = fmt::format(" Apply {} file{} (+{} −{}) to {}? (y/n)", n, n == 1 ? "" : "s", check.added(),
                                      check.deleted(), pendingApply->repo);
        for (const auto& f : check.files) {
          ask += f.binary ? fmt::format("\n   binary  {}", f.path) : fmt::format("\n   +{} −{}  {}", f.added, f.deleted, f.path);
        }
        return styling::JoinVertical(styling::Left, theme::RenderTaskTableSelectTaskLabel(toSelectedRowLabel(selectedTaskRow), t, w),
                                     ask, HelpLine(" " + widgets::HelpLineText({{{&applyKeys.Yes}}, {{&applyKeys.No}}}), t, w));
      }
      if (!loadingDiff_.empty() || !loadingPatch_.empty()) {
        // In this branch an empty loadingDiff_ means that the patch is meant for applying, so the
        // waiting text mentions the check too.
        return styling::JoinVertical(styling::Left, theme::RenderTaskTableSelectTaskLabel(toSelectedRowLabel(selectedTaskRow), t, w),
                                     sessionIDLine(),
                                     waitingLine(loadingDiff_.empty() ? "Fetching and checking the patch" : "Fetching the patch"));
      }
      return styling::JoinVertical(styling::Left, theme::RenderTaskTableSelectTaskLabel(toSelectedRowLabel(selectedTaskRow), t, w),
                                   sessionIDLine(), pullOptionsTable.View(),
                                   HelpLineWithHelpKey(optionKeys.HelpLineText(), optionKeys.Help, t, w));
    case taskTableShowDiff:
      // The flag was set when the fetch began and is cleared on leaving the viewer, together with
      // the stage, so the two normally agree here.
      if (!attr_->InAltScreen) return " Unexpected state, something is wrong";
      return sideBySideDiffView.View();
  }
  return "";
}

}  // namespace tolva::tui

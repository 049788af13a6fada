// The session table: the user's sessions grouped by repository, filtered as they type, and the
// actions on a chosen session (open in the browser, show its patch side by side, apply it).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "fs/git_patch.h"
#include "fs/runner.h"
#include "term/commands.h"
#include "tui/key_help.h"
#include "tui/palette.h"
#include "tui/session_row.h"
#include "tui/shared.h"
#include "tui/viewer/viewer.h"
#include "widgets/spinner.h"
#include "widgets/table.h"
#include "widgets/textarea.h"

namespace tolva::tui {

enum eTaskTableStage {
  taskTableList = 0,
  taskTableTaskSelected = 1,
  taskTableActionSelected = 2,
  taskTableShowDiff = 3,
};

// What the actions reach outside the program through; tests put fakes here.
struct taskTableDeps {
  fs::ProcessRunner* runner = nullptr;                          // real processes when null
  std::function<base::Status(std::string_view)> openBrowser;  // fs::OpenBrowser when empty
  // The owner/name of the checkout at a top level; asked through git when empty.
  std::function<std::string(const std::string&)> repoFullName;
  DiffViewOptions viewerOptions;  // the side-by-side viewer's options as it opens
};

// An action offered for a chosen session.
class taskTableAction {
 public:
  virtual ~taskTableAction() = default;
  virtual std::string description() const = 0;
  // The work the action asks for, run off the event loop; none for actions that only move on.
  // `ctx` ends the work early (esc while it loads).
  virtual term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps& deps,
                            const base::Context& ctx) const = 0;
  virtual std::string name() const = 0;
  virtual eTaskTableStage nextStage() const = 0;
  // Name and explanation: a row of the option tables.
  virtual std::vector<std::string> toTableRow() const = 0;
};

const taskTableAction& taskTableActionPull();
const taskTableAction& taskTableActionOpen();
const taskTableAction& taskTableActionPullAndShowDiff();
const taskTableAction& taskTableActionPullAndPatchDiff();
const taskTableAction& taskTableActionNull();
// The registered action whose name is `name`; the null action when none is.
const taskTableAction& ResolveTaskTableAction(std::string_view name);

// A session's patch checked against the checkout holding the working directory (at its top level,
// so that a program started in a subdirectory still patches every file). When it applies cleanly
// the user is asked before anything is written; otherwise `text` says why not.
struct patchReviewMsg {
  std::string sessionID;
  bool confirm = false;  // clean: ask "Apply N files ...? (y/n)"
  std::string text;      // rendered outcome to print when there is nothing to ask
  std::string patch;
  std::string repo;  // the checkout's owner/name
  fs::PatchCheck check;
};
patchReviewMsg ReviewPatch(const std::string& sessionID, const flow::ShowLocalDiffMsg& fetched, fs::ProcessRunner& runner,
                           const std::function<std::string(const std::string&)>& repoFullName, const theme::Theme& theme,
                           int width);
// Applies a reviewed patch, keeping it for undo; the rendered outcome with the undo line.
std::string ApplyReviewedPatch(const patchReviewMsg& review, fs::ProcessRunner& runner, const theme::Theme& theme,
                               int width);

// "4-byte-id...  description (64 bytes at most)  repo  last active  status".
std::string toSelectedRowLabel(const taskTableRow& row);

// The question ctrl+d asks before a session is deleted: Delete session <id> "<title>"? (y/n)
std::string deleteQuestion(const taskTableRow& row);

// The patch of one session, fetched for the diff viewer: `taskID` tells an answer for the
// session on screen from a late one for a session the user has left.
struct remoteDiffMsg {
  std::string taskID;
  flow::ShowLocalDiffMsg diff;
};

// Table rows for the sessions rows[indices[k]], grouped under one header row per repository
// (in order of first appearance); `map` gets, per table row, the index into `rows` or -1.
// `cells`, when given, holds the table cells of every row (rows[i].ToTableRow()), worked out before.
std::vector<widgets::Row> groupRowsByRepo(const std::vector<taskTableRow>& rows, const std::vector<int>& indices,
                                          std::vector<int>& map, const std::vector<widgets::Row>* cells = nullptr);

// The keys of the session list. Every other key is typed into the search box.
struct taskTableListKeyMap {
  widgets::KeyBinding Up{{"up"}, "↑", "previous session"};
  widgets::KeyBinding Down{{"down"}, "↓", "next session"};
  widgets::KeyBinding PageUp{{"pgup"}, "pgup", "a page up"};
  widgets::KeyBinding PageDown{{"pgdown"}, "pgdn", "a page down"};
  widgets::KeyBinding Home{{"home"}, "home", "first session"};
  widgets::KeyBinding End{{"end"}, "end", "last session"};
  widgets::KeyBinding Select{{"enter"}, "enter", "select session"};
  widgets::KeyBinding Refresh{{"ctrl+r"}, "ctrl+r", "refresh"};
  widgets::KeyBinding Delete{{"ctrl+d"}, "ctrl+d", "delete"};
  widgets::KeyBinding Erase{{"backspace"}, "backspace", "erase a character of the search"};
  // Over the conversation it goes back there; NewTaskTableView says so in hybrid mode.
  widgets::KeyBinding Leave{{"esc"}, "esc", "stop loading the sessions"};
  // Only while the search box is empty: "?" in a search is searched for.
  widgets::KeyBinding Help{{"?"}, "?", "help"};
  widgets::KeyBinding Quit{{"ctrl+c"}, "ctrl+c", "quit"};

  std::vector<widgets::HelpGroup> FullHelp() const;
  // " enter: select session | ctrl+r: refresh | ctrl+d: delete | ctrl+c: quit"
  std::string HelpLineText() const;
};

// The keys of the two option screens, beside those of their option table.
struct taskTableOptionsKeyMap {
  widgets::KeyBinding Select{{"enter"}, "enter", "select action"};
  widgets::KeyBinding Back{{"esc", "ctrl+c"}, "esc", "go back"};
  widgets::KeyBinding Help{{"?"}, "?", "help"};

  std::vector<widgets::HelpGroup> FullHelp(const widgets::TableKeyMap& table) const;
  // " enter: select action | esc: go back"
  std::string HelpLineText() const;
};

// The answers to a yes-or-no question; other keys leave it waiting.
struct confirmKeyMap {
  widgets::KeyBinding Yes;
  widgets::KeyBinding No;
};

class taskTableView {
 public:
  taskTableView(slashCmdsView* slashCmd, SharedAttr& attr, taskTableDeps deps = {});

  term::Cmd Init() { return nullptr; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  // What shows under the command palette: the search box it filters (and why the list is empty).
  std::string ViewUnderPalette() const;

  void setRows(std::vector<taskTableRow> newRows);
  void onFilterValue(std::string_view text);
  std::string styleTableOutput(std::string_view text) const;
  void redrawLayout();

  bool fetchingTasks = false;
  eTaskTableStage stage = taskTableList;
  taskTableRow selectedTaskRow;
  const taskTableAction* selectedActionRow = nullptr;
  tui::sideBySideDiffView sideBySideDiffView;
  slashCmdsView* slashCmd;  // shared with the application model, not owned
  widgets::Table taskTable;
  widgets::Table optionTable;
  widgets::Table pullOptionsTable;
  widgets::TextArea search;
  std::function<void()> cancelFunc;  // cancels the list request in flight
  std::vector<taskTableRow> rows;
  std::vector<int> rowIndexToDataIdx;  // per table row: index into rows, -1 for a header row
  std::optional<patchReviewMsg> pendingApply;  // a clean patch waiting for y or n

  taskTableListKeyMap listKeys;
  taskTableOptionsKeyMap optionKeys;
  confirmKeyMap deleteKeys{{{"y", "Y"}, "y", "delete"}, {{"n", "N", "esc"}, "n", "keep"}};
  confirmKeyMap applyKeys{{{"y", "Y"}, "y", "apply"}, {{"n", "N", "esc", "ctrl+c"}, "n", "go back"}};
  // The key help of the list and the option screens is open (the viewer has its own).
  bool helpOpen() const { return help_.open(); }

  // The session ctrl+d asked about; it is deleted only when the user answers "y".
  const std::optional<taskTableRow>& pendingDelete() const { return pendingDelete_; }
  // The session whose patch is being fetched for the viewer; empty when none is.
  const std::string& loadingDiffFor() const { return loadingDiff_; }
  // The session whose patch is being fetched and checked for applying; empty when none is.
  const std::string& loadingPatchFor() const { return loadingPatch_; }
  // Shows the waiting text of a listing with its spinner; the command animates it. A listing
  // already under way keeps its spinner (no command).
  term::Cmd startFetching();
  // Takes over the listing `other` waits for: its waiting text, spinner and cancel handle.
  void takeLoadingFrom(const taskTableView& other);
  // A listing has arrived at least once since the table was made (or the user signed out), so an
  // empty list means there are no sessions.
  bool loaded() const { return loaded_; }
  widgets::Spinner spinner;
  // The session rows are on screen, so enter and ctrl+d act on what the user sees.
  bool rowsDrawn() const;

 private:
  bool isHeaderRow(int row) const;
  // The session row nearest to `row` in direction `dir` (+1 down, -1 up), else in the other
  // direction; -1 when the table holds none.
  int nearestSession(int row, int dir) const;
  void placeCursor(int row);
  // up, down, pgup, pgdown, home and end, from session to session.
  void moveCursor(const term::KeyMsg& key);
  // " k of N " while the list is longer than the box, else empty.
  std::string positionLabel() const;
  std::string withPosition(std::string box) const;
  std::string sessionIDLine() const;
  // The text of group-header row `row`, across the table's width.
  std::string headerLine(int row) const;
  // Index into rows of the session under the cursor; -1 on a header row or an empty table.
  int cursorDataIndex() const;
  // The id of the session under the cursor; empty when there is none.
  std::string cursorID() const;
  // Shows rows[indices] and puts the cursor back on session `keepID` when it is among them.
  void showRows(const std::vector<int>& indices, const std::string& keepID);
  void applyFilter(std::string_view text, const std::string& keepID);
  term::Cmd answerDelete(const term::KeyMsg& key);
  term::Cmd showDiff();
  term::Cmd diffArrived(const remoteDiffMsg& msg);
  // Works out the cells of every row again ("Last active" moves on with the clock).
  void refreshCells();
  term::Cmd updateList(const term::KeyMsg& key);
  term::Cmd updateTaskSelected(const term::Msg& msg);
  term::Cmd updateActionSelected(const term::Msg& msg);
  term::Cmd updateShowDiff(const term::Msg& msg);
  term::Cmd updateConfirmApply(const term::KeyMsg& key);
  std::string helpView() const;
  std::string view(bool underPalette) const;

  SharedAttr* attr_;
  taskTableDeps deps_;
  std::optional<taskTableRow> pendingDelete_;
  std::string loadingDiff_;
  std::string loadingPatch_;
  std::function<void()> cancelDiff_;  // ends the patch fetch of either kind
  keyHelpPanel help_;
  bool loaded_ = false;
  // " <spinner> <what>... Please wait  (esc to cancel)"
  std::string waitingLine(std::string_view what) const;
  term::Cmd startSpinner();
  // The cells of rows[i], so that a keystroke only picks rows and does not format them again.
  std::vector<widgets::Row> cells_;
};

taskTableView NewTaskTableView(slashCmdsView* slashCmd, SharedAttr& attr, taskTableDeps deps = {});

}  // namespace tolva::tui

// The session table: the user's sessions grouped by repository, filtered as they type, and the
// actions on a chosen session (open in the browser, show its patch side by side, apply it). It
// lists the sessions itself, when asked and every few seconds in the background, and rings the
// bell when a listing shows that a session has ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/commands.h"
#include "term/operation.h"
#include "tui/viewer/viewer.h"
#include "tui/key_help.h"
#include "tui/palette.h"
#include "tui/session_row.h"
#include "tui/shared.h"
#include "tui/table/actions.h"
#include "tui/table/keys.h"
#include "tui/table/session_list.h"
#include "tui/table/stage.h"
#include "widgets/spinner.h"
#include "widgets/table.h"
#include "widgets/textarea.h"

namespace tolva::tui {

// How often the sessions are listed again in the background, and the deadline of each listing.
inline constexpr std::chrono::seconds kBackgroundRefreshPeriod{5};

// The answer of a listing the user asked for; no sessions when it was given up.
struct sessionsListedMsg {
  uint64_t operation = 0;
  std::optional<flow::ShowTaskTableMsg> listed;

  // The listing answered with sessions.
  bool shows() const { return listed && !listed->Err; }
};
// The background listing is due.
struct backgroundRefreshMsg {};
// What a background listing found: rows for the session table, or nothing on an error.
struct backgroundRowsMsg {
  std::optional<std::vector<taskTableRow>> rows;
  std::vector<std::string> finished;  // the ids among them in a final state
};

// Service text on one line, without anything a terminal would act on.
std::string OneLine(std::string_view text);
// "4-byte-id...  description (64 bytes at most)  repo  last active  status".
std::string toSelectedRowLabel(const taskTableRow& row);
// The question ctrl+d asks before a session is deleted: Delete session <id> "<title>"? (y/n)
std::string deleteQuestion(const taskTableRow& row);

class taskTableView {
 public:
  taskTableView(SharedAttr& attr, taskTableDeps deps = {});

  term::Cmd Init() { return nullptr; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  // What shows under the command palette: the search box it filters (and why the list is empty).
  std::string ViewUnderPalette() const;

  // Shows new sessions under the search typed so far; the table counts as loaded from then on.
  void setRows(std::vector<taskTableRow> rows);
  // Empties the search box and shows every session.
  void clearSearch();

  // Asks for a listing, as ctrl+r does: the waiting text shows at once, and the listing starts
  // when the fetchTasksMsg it yields comes back (the way the palette's /remote starts one).
  term::Cmd askForListing();
  // Lists the sessions, in place of a listing under way (which keeps its spinner); the answer
  // comes back as a sessionsListedMsg carrying the listing's operation id.
  term::Cmd startListing();
  // A listing the user asked for is awaited.
  bool listing() const { return listing_.id() != 0; }
  // Whether `operation` is that of the listing awaited (a given-up or replaced one is not).
  bool awaitsListing(uint64_t operation) const { return listing_.answers(operation); }
  // Cancels the listing under way; its answer, which says it was given up, still ends the wait.
  void stopListing() const { listing_.cancel(); }
  // The first tick of the background listing; none once it has been started.
  term::Cmd startRefresher();
  // Takes over what `other`, the table this one replaces, was doing: the listing under way
  // (its waiting text, spinner and operation), the background listing and the bell's memory.
  void takeOver(const taskTableView& other);

  eTaskTableStage stage() const { return stage_; }
  // The key help of the list or of an option screen is open (the viewer has its own).
  bool helpOpen() const;
  // A listing has arrived at least once since the table was made (or the user signed out), so an
  // empty list means there are no sessions.
  bool loaded() const { return loaded_; }
  // The session rows are on screen, so enter and ctrl+d act on what the user sees.
  bool rowsDrawn() const;
  // The session chosen with enter.
  const taskTableRow& selectedRow() const { return selectedTaskRow_; }
  const std::vector<taskTableRow>& rows() const { return list_.rows(); }
  std::string searchValue() const { return search_.Value(); }
  const widgets::Table& sessionTable() const { return taskTable_; }
  const widgets::Table& optionTable() const { return optionTable_; }
  const widgets::Table& pullOptionsTable() const { return pullOptionsTable_; }
  const tui::sideBySideDiffView& diffView() const { return sideBySideDiffView_; }
  const taskTableListKeyMap& listKeys() const { return listKeys_; }
  const taskTableOptionsKeyMap& optionKeys() const { return optionKeys_; }

 private:
  void redrawLayout();
  // The widget shows the list's rows with its cursor.
  void syncTable();
  // A header row names the sessions under it: when the cursor's session comes to the top of the
  // box, its header comes into sight too.
  void placeCursor(int row);
  void onFilterValue(std::string_view text);
  // Back to the list: its waiting text while a listing is awaited.
  void backToList();
  // A bell when a listing shows a session in a final state that the previous listing showed
  // still going.
  term::Cmd noteFinished(const std::vector<std::string>& ids, const std::vector<std::string>& finished);
  term::Cmd listed(const sessionsListedMsg& msg);
  term::Cmd backgroundRefresh() const;
  term::Cmd backgroundRows(const backgroundRowsMsg& msg);
  term::Cmd startSpinner();
  bool loading() const;

  term::Cmd updateList(const term::KeyMsg& key);
  term::Cmd updateSearch(const term::KeyMsg& key);
  term::Cmd answerDelete(const term::KeyMsg& key);
  term::Cmd updateTaskSelected(const term::Msg& msg);
  term::Cmd updateActionSelected(const term::Msg& msg);
  term::Cmd updateLoading(const term::Msg& msg);
  term::Cmd updateConfirmApply(const term::KeyMsg& key);
  term::Cmd updateShowDiff(const term::Msg& msg);
  term::Cmd diffArrived(const remoteDiffMsg& msg);
  term::Cmd reviewArrived(const patchReviewMsg& msg);
  term::Cmd applied(const patchAppliedMsg& msg) const;

  std::string listView(bool underPalette) const;
  std::string chosenView(std::string_view below) const;
  std::string applyQuestion() const;
  std::string helpView() const;
  // " <spinner> <what>... Please wait  (esc to cancel)"
  std::string waitingLine(std::string_view what) const;
  std::string styleTableOutput(std::string_view text) const;
  // The text of group-header row `row`, across the table's width.
  std::string headerLine(int row) const;
  // "k of N" set into the box's bottom edge where the list is longer than the box.
  std::string withPosition(std::string box) const;
  std::string sessionIDLine() const;
  // The error of the last listing the user asked for, when it failed and none has succeeded since.
  std::string listingErrorView() const;

  SharedAttr* attr_;
  taskTableDeps deps_;
  eTaskTableStage stage_ = taskTableList;
  sessionList list_;
  taskTableRow selectedTaskRow_;  // chosen with enter, or asked about after ctrl+d
  widgets::Table taskTable_;
  widgets::Table optionTable_;
  widgets::Table pullOptionsTable_;
  widgets::TextArea search_;
  tui::sideBySideDiffView sideBySideDiffView_;
  widgets::Spinner spinner_;
  keyHelpPanel help_;
  taskTableListKeyMap listKeys_;
  taskTableOptionsKeyMap optionKeys_;
  confirmKeyMap deleteKeys_ = DeleteKeys();
  confirmKeyMap applyKeys_ = ApplyKeys();

  term::Operation listing_;  // the listing the user asked for
  term::Operation patch_;    // the patch's fetch (for the viewer, or checked for applying)
  patchReviewMsg review_;     // the clean patch taskTableConfirmApply asks about
  std::string listingError_;  // why the last listing failed; "" once one succeeds
  bool loaded_ = false;
  bool refresherStarted_ = false;
  std::map<std::string, bool> sessionFinished_;  // by id, as the last listing showed them
};

taskTableView NewTaskTableView(SharedAttr& attr, taskTableDeps deps = {});

}  // namespace tolva::tui

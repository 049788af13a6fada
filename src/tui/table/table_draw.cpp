// What the session table draws at each stage.
#include <fmt/format.h>

#include <algorithm>

#include "fs/text.h"
#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "theme/render.h"
#include "tui/table/table_view.h"

namespace tolva::tui {

// For service text placed inside a single line: a line break or tab left in it would upset the
// rows around it.
std::string OneLine(std::string_view text) {
  std::string out = styling::StripTerminalControls(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

// Lengths here are bytes, not characters. The id gets its dots whatever its length, the
// description only past 64 bytes.
std::string toSelectedRowLabel(const taskTableRow& row) {
  std::string id = fmt::format("{}...", fs::CutToBytes(row.ID, 4));
  std::string desc = row.Description.size() > 64 ? std::string(fs::CutToBytes(row.Description, 64)) + "..." : row.Description;
  std::string repo = row.RepoFullName.empty() ? "unknown" : row.RepoFullName;
  return fmt::format("{}  {}  {}  {}  {}", id, desc, repo, toLastUpdatedString(row.LastUpdated), row.Status);
}

std::string deleteQuestion(const taskTableRow& row) {
  return fmt::format("Delete session {} \"{}\"? (y/n)", OneLine(row.ID), OneLine(row.Title));
}

std::string taskTableView::waitingLine(std::string_view what) const {
  return fmt::format("\n {} {}... Please wait  (esc to cancel)\n", spinner_.View(), what);
}

// The label above shows the id's first bytes only; this whole one is there to be copied (for
// `tolva teleport`), so it is never cut.
std::string taskTableView::sessionIDLine() const { return " Session ID: " + OneLine(selectedTaskRow_.ID); }

std::string taskTableView::styleTableOutput(std::string_view text) const {
  auto lines = styling::SplitLines(text);
  // The column titles are drawn above the rows and do not scroll, so their height is taken off
  // before a line number is turned into a row number.
  int titleLines = styling::Height(taskTable_.HeadersView());
  styling::Style grey = styling::Style().Foreground("8");
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    int row = static_cast<int>(i) - titleLines + taskTable_.Offset();
    bool header = static_cast<int>(i) >= titleLines && list_.isHeader(row);
    if (i) out += '\n';
    out += header ? grey.Render(headerLine(row)) : std::string(lines[i]);
  }
  return out;
}

// A repository's name is longer than a description column is wide at small sizes: its header
// row, which has no other cells, lends it the whole row.
std::string taskTableView::headerLine(int row) const {
  const auto& columns = taskTable_.Columns();
  const widgets::Row& cells = taskTable_.Rows()[static_cast<size_t>(row)];
  const styling::Style& cell = taskTable_.Styles().Cell;
  // Puts the text where the second column's text starts: past the whole first column, then past
  // the left half of the cell padding. A first column 10 wide with a padding of 2 and no other
  // frame gives 12 + 1 = 13.
  int indent = (columns.empty() ? 0 : columns[0].Width + cell.GetHorizontalFrameSize()) + cell.GetHorizontalPadding() / 2;
  int room = std::max(taskTable_.Width() - indent, 0);
  std::string text = std::string(static_cast<size_t>(indent), ' ') +
                     styling::Truncate(cells.size() > 1 ? OneLine(cells[1]) : "", room, "…");
  int cells_wide = styling::StringWidth(text);
  // Padding is counted in screen cells, not bytes, and brings the line to the table's full width,
  // so the border drawn around it stays straight.
  if (cells_wide < taskTable_.Width()) text.append(static_cast<size_t>(taskTable_.Width() - cells_wide), ' ');
  return text;
}

// Writes the cursor's place into the bottom border, and only when some rows are out of sight.
// Header rows count for that test but not in the numbers of the label.
std::string taskTableView::withPosition(std::string box) const {
  if (static_cast<int>(taskTable_.Rows().size()) <= taskTable_.VisibleRowCount()) return box;
  std::string label = fmt::format(" {} of {} ", list_.position(), list_.shownCount());
  const std::string& edge = attr_->Theme.TaskTableStyle.GetBorderStyle().bottom;
  // The label replaces a stretch of border as wide as itself plus one cell, and one edge piece is
  // put back after it. " 3 of 40 " is 9 cells wide, so 10 edge pieces give way to 9 cells of label
  // and 1 edge piece, and the box keeps its width.
  std::string run;
  for (int i = 0; i < styling::StringWidth(label) + 1; ++i) run += edge;
  size_t lastLine = box.rfind('\n');
  // The last match puts the label at the right end of the border.
  size_t at = box.rfind(run);
  // The box is returned unchanged when the border has no bottom edge or is too short for the
  // label. A match before the last line break lies inside the table, and replacing it would
  // overwrite a row.
  if (edge.empty() || at == std::string::npos || (lastLine != std::string::npos && at < lastLine)) return box;
  return box.replace(at, run.size(), label + edge);
}

std::string taskTableView::helpView() const {
  // In table mode the status line is drawn under this view.
  int height = attr_->Height - (deps_.overConversation ? 0 : 1);
  const theme::Theme& t = attr_->Theme;
  if (stage_ == taskTableListHelp) {
    return help_.View("Keys of the session table", listKeys_.FullHelp(),
                      "Typing searches; a search starting with / opens the commands.", t, attr_->Width, height);
  }
  if (stage_ == taskTableTaskSelectedHelp) {
    return help_.View("Keys of the session's actions", optionKeys_.FullHelp(optionTable_.KeyMap), "", t, attr_->Width,
                      height);
  }
  // View() comes here for the three help stages only, so what remains is the help of the pull
  // options.
  return help_.View("Keys of the pull options", optionKeys_.FullHelp(pullOptionsTable_.KeyMap), "", t, attr_->Width,
                    height);
}

std::string taskTableView::listingErrorView() const {
  return listingError_.empty() ? "" : theme::RenderError(listingError_, attr_->Theme, attr_->Width);
}

std::string taskTableView::listView(bool underPalette) const {
  const theme::Theme& t = attr_->Theme;
  int w = attr_->Width;
  // Above the search box, as long as no listing has succeeded since.
  auto withError = [this](std::string view) {
    return listingError_.empty() ? view : styling::JoinVertical(styling::Left, listingErrorView(), view);
  };
  // Asks for the loaded sessions, not the matching ones: a search that matches nothing still draws
  // its empty table and help line.
  if (list_.rows().empty()) {
    // Not loaded is not empty: the listing was given up or failed (its error is drawn above).
    std::string text = !attr_->IsLoggedIn()
                           ? "\n Tolva authentication is required. Please use the /login command to authenticate.\n"
                       : loaded_ ? "\n The task table is empty. Create a new task using the /new command!\n"
                                 : "\n The sessions are not loaded. Press ctrl+r to load them.\n";
    return withError(styling::JoinVertical(styling::Left, search_.View(), text));
  }
  // Under the palette the search box stands alone, without the table or a listing error. With no
  // sessions loaded, the text above is still drawn.
  if (underPalette) return search_.View();
  // The order matters: header lines are found by their line number in the bare table, and the
  // position needs the border that Render adds.
  std::string table = withPosition(t.TaskTableStyle.Render(styleTableOutput(taskTable_.View())));
  // The question names selectedTaskRow_, not the row under the cursor, so that row must be set
  // before the stage changes.
  std::string help = stage_ == taskTableConfirmDelete ? theme::RenderError(" " + deleteQuestion(selectedTaskRow_), t, w)
                                                      : HelpLineWithHelpKey(listKeys_.HelpLineText(), listKeys_.Help, t, w);
  return withError(styling::JoinVertical(styling::Left, search_.View(), table, help));
}

// The chosen session's label and its id, with what the stage shows below them.
std::string taskTableView::chosenView(std::string_view below) const {
  return styling::JoinVertical(styling::Left,
                               theme::RenderTaskTableSelectTaskLabel(toSelectedRowLabel(selectedTaskRow_), attr_->Theme,
                                                                     attr_->Width),
                               sessionIDLine(), std::string(below));
}

std::string taskTableView::applyQuestion() const {
  // review_.review is read without a test; reviewArrived() enters this stage only with a review
  // that is present and clean.
  const fs::PatchCheck& check = review_.review->check;
  size_t n = check.files.size();
  std::string ask = fmt::format(" Apply {} file{} (+{} −{}) to {}? (y/n)", n, n == 1 ? "" : "s", check.added(),
                                check.deleted(), review_.review->repo);
  // Binary files have no line counts, so their line says so in place of the numbers.
  for (const auto& f : check.files) {
    ask += f.binary ? fmt::format("\n   binary  {}", f.path) : fmt::format("\n   +{} −{}  {}", f.added, f.deleted, f.path);
  }
  return ask;
}

// Only the plain list has a shorter form; the other stages draw themselves in full.
std::string taskTableView::ViewUnderPalette() const {
  return stage_ == taskTableList ? listView(true) : View();
}

std::string taskTableView::View() const {
  const theme::Theme& t = attr_->Theme;
  int w = attr_->Width;
  // There is no default case, so a compiler that checks switches over enums can point out a new
  // stage that is not drawn.
  switch (stage_) {
    case taskTableFetching:
      return waitingLine("Fetching sessions");
    case taskTableList:
    case taskTableConfirmDelete:
      return listView(false);
    case taskTableListHelp:
    case taskTableTaskSelectedHelp:
    case taskTableActionSelectedHelp:
      return helpView();
    case taskTableTaskSelected:
      return chosenView(styling::JoinVertical(styling::Left, optionTable_.View(),
                                              HelpLineWithHelpKey(optionKeys_.HelpLineText(), optionKeys_.Help, t, w)));
    case taskTableActionSelected:
      return chosenView(styling::JoinVertical(styling::Left, pullOptionsTable_.View(),
                                              HelpLineWithHelpKey(optionKeys_.HelpLineText(), optionKeys_.Help, t, w)));
    case taskTableLoadingDiff:
      return chosenView(waitingLine("Fetching the patch"));
    case taskTableLoadingPatch:
      return chosenView(waitingLine("Fetching and checking the patch"));
    case taskTableConfirmApply:
      // The question takes the session id's place.
      return styling::JoinVertical(styling::Left,
                                   theme::RenderTaskTableSelectTaskLabel(toSelectedRowLabel(selectedTaskRow_), t, w),
                                   applyQuestion(), HelpLine(applyKeys_.HelpLineText(), t, w));
    case taskTableShowDiff:
      // The viewer has the alternate screen to itself, so neither the session's label nor a help
      // line is added.
      return sideBySideDiffView_.View();
  }
  return "";
}

}  // namespace tolva::tui

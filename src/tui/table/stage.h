// Where the session table is: one of four screens, and what that screen is doing. Each value
// says everything the table shows and which keys it takes.
#pragma once

namespace tolva::tui {

enum eTaskTableStage {
  taskTableList = 0,            // search box, sessions, help line
  taskTableTaskSelected = 1,    // the chosen session's label and its actions
  taskTableActionSelected = 2,  // the chosen session's label and the pull options
  taskTableShowDiff = 3,        // the side-by-side viewer, in the alternate screen
  taskTableFetching,            // the list's place: a waiting text while the sessions are listed
  taskTableConfirmDelete,       // the list, with ctrl+d's question in its help line's place
  taskTableListHelp,            // the key help of the list
  taskTableTaskSelectedHelp,    // the key help of the session's actions
  taskTableActionSelectedHelp,  // the key help of the pull options
  taskTableLoadingDiff,         // the pull options' place: the patch is fetched for the viewer
  taskTableLoadingPatch,        // the pull options' place: the patch is fetched and checked
  taskTableConfirmApply,        // a clean patch waits for y or n
};

}  // namespace tolva::tui

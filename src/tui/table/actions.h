// The actions the session table offers for a chosen session (open it in the browser, show its
// patch side by side, apply its patch), and the answers their work sends back to the table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "flow/commands.h"
#include "flow/request_config.h"
#include "fs/runner.h"
#include "local/patch_apply.h"
#include "term/commands.h"
#include "term/operation.h"
#include "tui/viewer/viewer.h"
#include "tui/session_row.h"
#include "tui/table/stage.h"

namespace tolva::tui {

// What the table is given by its owner: its settings, and the doors to the outside world that
// tests put fakes behind.
struct taskTableDeps {
  fs::ProcessRunner* runner = nullptr;                        // real processes when null
  std::function<base::Status(std::string_view)> openBrowser;  // fs::OpenBrowser when empty
  // The owner/name of the checkout at a top level; asked through git when empty.
  local::RepoNameFunc repoFullName;
  bool bell = true;               // ring when a listing shows that a session has ended
  bool overConversation = false;  // the table opens over the conversation (hybrid mode)
  DiffViewOptions viewerOptions;  // what the viewer of "show diff" starts with
};

// An action offered for a chosen session.
class taskTableAction {
 public:
  virtual ~taskTableAction() = default;
  virtual std::string description() const = 0;
  // The work the action asks for, run off the event loop; none for actions that only move on.
  // The work runs under `op` (esc while it loads cancels it) and its answer carries op's id.
  virtual term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps& deps,
                            const term::Operation& op) const = 0;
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

// The patch of one session, fetched for the diff viewer.
struct remoteDiffMsg {
  uint64_t operation = 0;
  std::string taskID;
  flow::ShowLocalDiffMsg diff;
};

// A session's patch fetched and checked against the checkout holding the working directory.
// When it applies cleanly the user is asked before anything is written.
struct patchReviewMsg {
  uint64_t operation = 0;
  std::string sessionID;
  std::optional<base::Error> fetchErr;
  std::string patch;                         // "" when the session has none yet
  std::optional<local::PatchReview> review;  // none when there was no patch to check
  // Why the patch may not go into this checkout (another repository's, or the connected ones
  // could not be listed); asked only inside a checkout.
  std::optional<base::Error> refused;
};

// What the apply after the user's yes did.
struct patchAppliedMsg {
  uint64_t operation = 0;
  std::string sessionID;
  dottolva::KeptApply applied;
};

// The apply of a reviewed patch, off the event loop, under `op`.
term::Cmd ApplyPatchCmd(patchReviewMsg review, fs::ProcessRunner& runner, const term::Operation& op);

}  // namespace tolva::tui

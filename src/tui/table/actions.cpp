/*
 * Holds the actions a user can take on a session, each a stateless object found by its name.
 * execute either returns nothing or builds a command that does the slow work when it runs and
 * answers with a message. Fetches run under the operation's context, and their answers carry the
 * operation's id, so a receiver can tell which operation they belong to. Bringing a patch home
 * takes two steps: PatchDiff fetches and reviews it, then ApplyPatchCmd applies the reviewed
 * result.
 */
#include "tui/table/actions.h"

#include <fmt/format.h>

#include "flow/service.h"
#include "flow/url.h"
#include "fs/browser.h"

namespace tolva::tui {
namespace {

// Why the patch of a session on `sessionRepo` may not go into the checkout named `checkout`, as
// the command line's apply says it; none when it may.
std::optional<base::Error> CheckTarget(const std::string& sessionRepo, const std::string& checkout,
                                       const flow::SourcesFetchedMsg& connected) {
  // A failed listing refuses the patch, because the check below cannot be made without the names.
  if (connected.Err) {
    return base::Error::Wrap("Failed to fetch Tolva-connected repos",
                             base::Error::Wrap("failed to list repos", *connected.Err));
  }
  std::vector<std::string> names;
  for (const flow::Repository& r : connected.Repos) names.push_back(r.FullName);
  if (auto st = local::CheckRepository(sessionRepo, checkout, names); !st) return st.error();
  return std::nullopt;
}

class Pull final : public taskTableAction {
 public:
  std::string description() const override { return "Choose how to bring the session's latest patch home"; }
  // Choosing this starts no work; only the change to the next stage matters.
  term::Cmd execute(const taskTableRow&, const flow::RequestConfig&, const taskTableDeps&,
                    const term::Operation&) const override {
    return nullptr;
  }
  std::string name() const override { return "task:pull"; }
  eTaskTableStage nextStage() const override { return taskTableActionSelected; }
  std::vector<std::string> toTableRow() const override { return {name(), "Pull the latest code into the working directory"}; }
};

class Open final : public taskTableAction {
 public:
  std::string description() const override { return "Open the session's page in the web app"; }
  term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps& deps,
                    const term::Operation&) const override {
    std::string url = fmt::format("{}/session/{}", config.WebUrl, flow::PathSegment(row.ID));
    // Held by value and captured by the command, which runs after this call has returned and must
    // not refer back to `deps`.
    auto open = deps.openBrowser ? deps.openBrowser : [](std::string_view u) { return fs::OpenBrowser(u); };
    // Starting a browser can take a while: never on the event loop.
    return [url, open]() -> term::Msg {
      // Success answers with an empty message; a failure prints the URL, so the user can still
      // reach the page by hand.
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

class ShowDiff final : public taskTableAction {
 public:
  std::string description() const override { return "Show the session's latest patch side by side"; }
  term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps&,
                    const term::Operation& op) const override {
    auto fetch = flow::FetchLatestDiff(op.context(), config, row.ID);
    // In sequence, so the alternate screen is entered before the fetch begins. The row's id is
    // copied because the row may change while the fetch runs.
    return term::Sequence(term::EnterAltScreen(), [fetch, id = row.ID, operation = op.id()] {
      return term::Msg(remoteDiffMsg{operation, id, fetch()});
    });
  }
  std::string name() const override { return "show diff"; }
  eTaskTableStage nextStage() const override { return taskTableShowDiff; }
  std::vector<std::string> toTableRow() const override { return {name(), "Show diff in the terminal"}; }
};

class PatchDiff final : public taskTableAction {
 public:
  std::string description() const override { return "Apply the session's latest patch to the local checkout"; }
  term::Cmd execute(const taskTableRow& row, const flow::RequestConfig& config, const taskTableDeps& deps,
                    const term::Operation& op) const override {
    // Only prepares the two fetches; each does its work when called inside the command below.
    auto fetch = flow::FetchLatestDiff(op.context(), config, row.ID);
    auto connected = flow::FetchSourceList(op.context(), config);
    // Captured as a bare pointer, so a runner given in `deps` must outlive the command.
    fs::ProcessRunner* runner = deps.runner ? deps.runner : &fs::RealRunner();
    // The fetches and git all take time: the screen keeps drawing meanwhile.
    return [fetch, connected, runner, ctx = op.context(), operation = op.id(), id = row.ID, repo = row.RepoFullName,
            name = deps.repoFullName]() -> term::Msg {
      flow::ShowLocalDiffMsg fetched = fetch();
      patchReviewMsg out{.operation = operation, .sessionID = id, .fetchErr = fetched.Err};
      // Here `review` stays unset and `patch` empty; `fetchErr` tells a failed fetch from a
      // session without changes.
      if (fetched.Err || fetched.Diff.empty()) return out;
      out.review = local::ReviewPatch(ctx, local::WorkingDirectory(), fetched.Diff, *runner, name);
      // Moved only after the review has read the diff. The message carries the patch along, so
      // applying it later needs no second fetch.
      out.patch = std::move(fetched.Diff);
      // The connected repositories are fetched only when the working directory is in a checkout;
      // otherwise there is no target to compare and the request is saved.
      if (out.review->inCheckout()) out.refused = CheckTarget(repo, out.review->repo, connected());
      return out;
    };
  }
  std::string name() const override { return "patch diff"; }
  eTaskTableStage nextStage() const override { return taskTableList; }
  std::vector<std::string> toTableRow() const override { return {name(), "Patch diff to the local repo"}; }
};

class Null final : public taskTableAction {
 public:
  std::string description() const override { return "Nothing"; }
  // Returns no command, so an unknown action name leads to no work.
  term::Cmd execute(const taskTableRow&, const flow::RequestConfig&, const taskTableDeps&,
                    const term::Operation&) const override {
    return nullptr;
  }
  std::string name() const override { return "task:null"; }
  eTaskTableStage nextStage() const override { return taskTableList; }
  std::vector<std::string> toTableRow() const override { return {name(), "An action that should never happen"}; }
};

// The actions that can be looked up by name. Null is left out because it is what a failed lookup
// returns. A new action must be added here, or its name resolves to Null.
const std::vector<const taskTableAction*>& Registry() {
  static const std::vector<const taskTableAction*> registry = {
      &taskTableActionPull(), &taskTableActionOpen(), &taskTableActionPullAndShowDiff(),
      &taskTableActionPullAndPatchDiff()};
  return registry;
}

}  // namespace

// Built on the first call and kept until the program ends, so the registry can hold plain pointers
// whatever the order of static initialization.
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

// The match is exact, including case and spaces: "show diff" finds ShowDiff, while "Show diff"
// falls through to Null. Callers get a usable reference either way and need no null check.
const taskTableAction& ResolveTaskTableAction(std::string_view name) {
  for (const taskTableAction* a : Registry()) {
    if (a->name() == name) return *a;
  }
  return taskTableActionNull();
}

// `review.review` is dereferenced when the command runs, so it must be set: a message from a
// failed or empty fetch does not qualify. `refused` is not consulted here, so the caller has to
// settle it first. The runner is kept by address and must outlive the command, while the review is
// moved in and owned by it.
term::Cmd ApplyPatchCmd(patchReviewMsg review, fs::ProcessRunner& runner, const term::Operation& op) {
  return [review = std::move(review), runner = &runner, ctx = op.context(), operation = op.id()]() -> term::Msg {
    return patchAppliedMsg{operation, review.sessionID,
                           local::ApplyReviewedPatch(ctx, review.sessionID, *review.review, review.patch, *runner)};
  };
}

}  // namespace tolva::tui

/*
 * Stands in for the agent behind a session. For asynchronous sessions, MakeAgentChange makes a
 * real git change in a throwaway working tree, and PlanAsyncTimeline spreads its diffs and commit
 * id over steps dated ahead of the task's creation, at the interval SessionStepMs works out. The
 * change must therefore be made before the timeline is written. Conversation sessions use no git:
 * AppendConversationReply adds the whole reply with one timestamp. Both paths only append to the
 * Task they are given; storing it is left to the caller.
 */
#include "sim/agent.h"

#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <string_view>
#include <sstream>

#include "sim/crypto.h"
#include "sim/process.h"
#include "sim/wire.h"

namespace tolva::sim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCompleted = "INTERACTIVE_PLAN_STEP_STATUS_COMPLETED";
constexpr const char* kActive = "INTERACTIVE_PLAN_STEP_STATUS_ACTIVE";
constexpr const char* kPending = "INTERACTIVE_PLAN_STEP_STATUS_PENDING";

// Creates missing parent directories first. An error there is not returned directly: the file then
// fails to open and the check on the stream reports it.
base::Status WriteText(const fs::path& p, const std::string& text, bool append) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << text;
  if (!out) return base::Fail("cannot write " + p.string());
  return {};
}

// Removes a scratch directory whatever way the change ends.
struct ScratchDir {
  fs::path path;
  // The error_code overload keeps a filesystem error from throwing out of the destructor, which
  // would end the program.
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// `done` counts the finished steps: those before it are completed, the one at that index is active
// and the rest are pending. With done = 1 the list reads completed, active, pending; with 3 all
// are completed and none is active.
nlohmann::json PlanJson(const Task& task, int done) {
  // Drops the part before the first slash, so "a/b/c" gives "b/c". Without a slash, find returns
  // npos, npos + 1 wraps to 0 and the whole id is kept.
  std::string repo = task.sourceId.empty() ? "a new repository" : task.sourceId.substr(task.sourceId.find('/') + 1);
  const std::string steps[] = {"Explore " + repo + " and find where the change belongs",
                               "Implement: " + task.title, "Document the change in the README"};
  nlohmann::json list = nlohmann::json::array();
  // Ids count from 1, and the last argument is the id of the step before: step 2 gets "1", the
  // first gets an empty string. PlanAsyncTimeline refers to these same ids in its progress
  // updates.
  for (int i = 0; i < 3; ++i)
    list.push_back(PlanStepJson(std::to_string(i + 1), steps[i],
                                i < done ? kCompleted : i == done ? kActive : kPending,
                                i == 0 ? "" : std::to_string(i)));
  return {{"steps", list}};
}

Step MakeStep(TimePoint at, nlohmann::json agent, std::string status) {
  Step s;
  s.id = NewStepId();
  s.visibleAt = at;
  s.agentActivity = std::move(agent);
  s.status = std::move(status);
  return s;
}

}  // namespace

// Keeps the first 16 hex digits of the hash, which is 64 bits, so ids are random and carry no
// order.
std::string NewStepId() { return Sha256Hex(RandomBytes(16)).substr(0, 16); }

// Works in stages: get a tree, apply the user's patches, write the notes and scripted edits, take
// the first diff, add the closing note, take the final diff, commit. The first failing stage
// returns its error and nothing of the change is kept.
base::Result<AgentChange> MakeAgentChange(const Task& task, const fs::path& bareRepo, const fs::path& scratchDir,
                                          const std::vector<std::string>& localPatches, const AgentScript& script) {
  std::error_code ec;
  fs::create_directories(scratchDir, ec);
  // mkdtemp needs the six trailing X characters and overwrites them in place, hence a writable
  // string and not a path.
  std::string templ = (scratchDir / "change-XXXXXX").string();
  if (!mkdtemp(templ.data())) return base::Fail("cannot create a scratch directory in " + scratchDir.string());
  // From here on each return, early or not, removes the clone.
  ScratchDir scratch{templ};
  fs::path work = scratch.path / "work";
  AgentChange change;
  if (bareRepo.empty()) {
    if (auto r = RunGit({"init", "--quiet", "--initial-branch=main", work.string()}, {}); !r) return std::unexpected(r.error());
  } else {
    if (auto r = RunGit({"clone", "--quiet", "--branch", task.startingBranch, "--", bareRepo.string(), work.string()}, {}); !r)
      return std::unexpected(r.error());
  }
  // The checkout has to come before the patches and edits, because HEAD is what both diffs are
  // measured against and becomes the new commit's parent.
  if (!script.startFrom.empty()) {
    if (auto r = RunGit({"checkout", "--quiet", "--detach", script.startFrom}, work.string()); !r)
      return std::unexpected(r.error());
  }
  // The user's local commits and uncommitted changes come first, as the agent starts from them.
  for (const auto& patch : localPatches) {
    // git apply fails on input that holds no patch, so an empty one must not reach it.
    if (patch.empty()) continue;
    // With --index the patch goes into the index as well as the tree, so later patches build on
    // it. The error kind lets CreateSession tell the user about the conflict, where other failures
    // get a general message.
    if (auto r = RunGit({"apply", "--index", "--whitespace=nowarn"}, work.string(), patch); !r)
      return std::unexpected(base::Error("Your local changes could not be applied to " + task.startingBranch + ": " +
                                             r.error().message(),
                                         kLocalChangesKind));
  }
  // The session id is made by the sim from digits only, so it is a safe file name.
  std::string notes = "tolva/session-" + task.id + ".md";
  if (auto st = WriteText(work / notes, "# " + task.title + "\n\n" + task.description + "\n", false); !st)
    return std::unexpected(st.error());
  // A rename takes precedence over content, and an edit with neither deletes the file. Deleting a
  // path that does not exist sets no error and passes.
  for (const auto& edit : script.edits) {
    std::error_code ec;
    if (!edit.renameTo.empty()) {
      fs::create_directories((work / edit.renameTo).parent_path(), ec);
      fs::rename(work / edit.path, work / edit.renameTo, ec);
    } else if (!edit.content) {
      fs::remove(work / edit.path, ec);
    } else if (auto st = WriteText(work / edit.path, *edit.content, false); !st) {
      return std::unexpected(st.error());
    }
    if (ec) return std::unexpected(base::Error("cannot change " + edit.path + ": " + ec.message()));
  }
  // Both diffs read the index, so new, changed and deleted files must be staged to show up.
  if (auto r = RunGit({"add", "-A"}, work.string()); !r) return std::unexpected(r.error());
  // Binary files need git's binary form to be applied anywhere else; renames are shown as such.
  std::vector<std::string> diff = {"diff", "--cached"};
  if (!script.edits.empty()) diff.insert(diff.end(), {"--binary", "-M"});
  // Patches are cumulative: the first step's holds the local changes and the notes file.
  auto first = RunGit(diff, work.string());
  if (!first) return std::unexpected(first.error());
  change.firstDiff = *first;
  fs::path readme = work / "README.md";
  // A README gets the note appended under a second-level heading; without one, CHANGES.md is
  // written from scratch with a top-level heading.
  bool hasReadme = fs::exists(readme);
  std::string note = (hasReadme ? "\n## Changes\n\n" : "# Changes\n\n") + std::string("- ") + task.title + "\n";
  if (auto st = WriteText(hasReadme ? readme : work / "CHANGES.md", note, hasReadme); !st) return std::unexpected(st.error());
  if (auto r = RunGit({"add", "-A"}, work.string()); !r) return std::unexpected(r.error());
  // Nothing has been committed yet, so this diff is still against the starting commit and includes
  // all of the first one. It has to run before the commit, after which the index would match HEAD.
  auto final = RunGit(diff, work.string());
  if (!final) return std::unexpected(final.error());
  change.finalDiff = *final;
  // git refuses a commit with an empty message.
  std::string message = task.title.empty() ? "Changes by Tolva" : task.title;
  if (auto r = RunGit({"commit", "--quiet", "-m", message}, work.string()); !r) return std::unexpected(r.error());
  std::vector<std::string> revs = {"rev-parse", "HEAD"};
  // In a fresh repository the new commit is the root and HEAD^ would make rev-parse fail.
  if (!bareRepo.empty()) revs.push_back("HEAD^");
  auto ids = RunGit(revs, work.string());
  if (!ids) return std::unexpected(ids.error());
  // rev-parse prints one id per line in the order asked. With no second line, baseCommit stays
  // empty, and PlanAsyncTimeline then leaves out baseCommitId.
  std::istringstream lines(*ids);
  std::getline(lines, change.commitId);
  std::getline(lines, change.baseCommit);
  return change;
}

namespace {

// The number of steps of the asynchronous timeline, from the first message to the result.
constexpr int kTimelineSteps = 5;

// "500ms", "3s", "2m" as milliseconds; nullopt for anything else.
std::optional<int64_t> ParseSimDuration(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Nine digits at most keep stoll and the multiplication by 3,600,000 for hours well inside
  // int64_t.
  if (digits == 0 || digits > 9) return std::nullopt;
  int64_t n = std::stoll(std::string(text.substr(0, digits)));
  std::string_view unit = text.substr(digits);
  // Only the start of the unit is compared, as the rest of the description may follow it. "ms"
  // must be tested before "m", or "500ms" would be read as 500 minutes.
  if (unit.starts_with("ms")) return n;
  if (unit.starts_with("s")) return n * 1000;
  if (unit.starts_with("m")) return n * 60 * 1000;
  if (unit.starts_with("h")) return n * 3600 * 1000;
  return std::nullopt;
}

}  // namespace

int SessionStepMs(const std::string& description, const nlohmann::json& request, int defaultStepMs) {
  std::optional<int64_t> total;
  // The 7 skips "#takes=" itself. A tag that does not parse leaves `total` unset, so the request's
  // own key is tried next.
  if (auto at = description.find("#takes="); at != std::string::npos) total = ParseSimDuration(description.substr(at + 7));
  if (!total && request.is_object() && request.contains("simulateDurationMs") &&
      request["simulateDurationMs"].is_number_integer())
    total = request["simulateDurationMs"].get<int64_t>();
  if (!total || *total < 0) return defaultStepMs;
  // "#takes=3s" gives 3000 / 5 = 600 ms between steps. A total under 5 ms rounds down to 0, which
  // dates every step at the creation time; huge totals are capped to fit an int.
  return static_cast<int>(std::min<int64_t>(*total / kTimelineSteps, INT32_MAX));
}

void PlanAsyncTimeline(Task& task, const AgentChange& change, int stepMs, bool failing) {
  // Widening before the multiplication matters, as stepMs may be as large as INT32_MAX.
  auto at = [&](int n) { return task.createdAt + std::chrono::milliseconds(static_cast<int64_t>(stepMs) * n); };
  std::string where = task.sourceId.empty() ? "a fresh repository" : task.sourceId;
  task.steps.push_back(MakeStep(at(1), {{"agentMessaged", {{"text", "I'm looking at " + where + " to understand the task."}}}},
                                "PLANNING"));
  // With a plan-approval wait the plan waits for approval, then goes ahead by itself.
  bool approval = !task.agentConfig.value("planApprovalWaitTime", std::string()).empty();
  task.steps.push_back(MakeStep(at(2), {{"planGenerated", {{"interactivePlan", PlanJson(task, 0)}}}},
                                approval ? "AWAITING_PLAN_APPROVAL" : "PLANNING"));
  // Plan step 1 is reported with the first diff while the plan already shows step 2 as active.
  task.steps.push_back(MakeStep(at(3),
                                {{"planGenerated", {{"interactivePlan", PlanJson(task, 1)}}},
                                 {"planStepProgressUpdated",
                                  {{"planStepId", "1"}, {"cumulativePatch", {{"unidiff", change.firstDiff}}}}}},
                                "IN_PROGRESS"));
  // A failing session shares the first three steps, so its first patch is still shown, and ends at
  // the fourth without a commit.
  if (failing) {
    task.steps.push_back(MakeStep(
        at(4),
        {{"taskFailed", {{"userVisibleFailureMessage", "The build failed after the change and I could not repair it."}}}},
        "FAILED"));
    return;
  }
  task.steps.push_back(MakeStep(at(4),
                                {{"planGenerated", {{"interactivePlan", PlanJson(task, 2)}}},
                                 {"planStepProgressUpdated",
                                  {{"planStepId", "2"}, {"cumulativePatch", {{"unidiff", change.finalDiff}}}}}},
                                "IN_PROGRESS"));
  nlohmann::json commit = {{"patch", {{"unidiff", change.finalDiff}}}, {"commitId", change.commitId}};
  if (!change.baseCommit.empty()) commit["baseCommitId"] = change.baseCommit;
  task.steps.push_back(MakeStep(at(5),
                                {{"planGenerated", {{"interactivePlan", PlanJson(task, 3)}}},
                                 {"agentMessaged", {{"text", "All done: " + task.title}}},
                                 {"taskCompleted", {{"commit", commit}}}},
                                "COMPLETED"));
}

void AppendConversationReply(Task& task, const std::string& message, TimePoint at, ConversationScript& script) {
  // A queued reply wins, even an empty one (an agent that says nothing is worth testing).
  auto queued = script.Pop();
  Reply reply = queued ? std::move(*queued) : DefaultReply(message);
  // Only the last step hands the turn back to the user; earlier ones carry an empty status. An
  // empty reply adds no step, so the status set before it stands.
  for (size_t i = 0; i < reply.size(); ++i)
    task.steps.push_back(MakeStep(at, reply[i], i + 1 == reply.size() ? "AWAITING_USER_FEEDBACK" : ""));
}

}  // namespace tolva::sim

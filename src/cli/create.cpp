// `tolva new` and `tolva remote new`: one to five sessions for the same task on one repository.
#include <fmt/format.h>

#include <thread>

#include "base/channel.h"
#include "base/settings.h"
#include "cli/actions.h"
#include "cli/json_output.h"
#include "cli/prompt.h"
#include "cli/repos.h"
#include "cli/startup.h"
#include "cli/terminal_text.h"
#include "cli/wait.h"
#include "fs/git_util.h"
#include "fs/text.h"
#include "fs/utils.h"

namespace tolva::cli {

namespace {

// Outcome of one creation, passed from a worker thread to the caller of createParallelTasks's
// loop. When `err` is set both ids stay empty; `index` is the zero-based start number, shown to
// the user plus one.
struct taskResult {
  std::string taskID;
  std::optional<base::Error> err;
  int index = 0;
  std::string rawID;  // as the service sent it, for asking about the session again
};

// Decides only where the description may come from and how a missing one is reported; the rest of
// CreateSessions treats both alike.
enum class Flavour { New, RemoteNew };

// For RemoteNew a non-empty `new_session` wins over arguments, which in turn win over piped input;
// New never looks at that option.
base::Result<std::string> Description(Flavour flavour, const Args& args) {
  if (flavour == Flavour::RemoteNew && !GetOptions().new_session.empty()) return GetOptions().new_session;
  // Arguments win over a pipe: in `... | while read -r line; do tolva new "$line"; done` the
  // pipe belongs to the loop, and reading it would swallow the lines still to come.
  if (!args.empty()) {
    // Arguments are joined by newlines, not spaces, so `fix` and `tests` become a description of
    // two lines.
    std::string joined;
    for (const auto& a : args) joined += (joined.empty() ? "" : "\n") + a;
    return joined;
  }
  if (fs::IsInputPiped()) return ReadAllInput();
  if (flavour == Flavour::New) {
    return base::Fail("The session description is missing, you can pass it as an argument or via pipe.");
  }
  return base::Fail("The session description is missing, you can pass it via the --session flag.");
}

// The match is exact and case-sensitive. The result points into `repos`, so it lasts only as long
// as that vector is left unchanged.
const flow::Repository* FindConnected(const std::vector<flow::Repository>& repos, const std::string& full_name) {
  for (const auto& r : repos) {
    if (r.FullName == full_name) return &r;
  }
  return nullptr;
}

base::Status CreateSessions(Flavour flavour, const Args& args) {
  Options& o = GetOptions();
  if (o.parallel < 1 || o.parallel > 5) return base::Fail("The --parallel flag must be between 1 and 5.");
  if (!o.wait && (!o.timeout.empty() || o.notify)) return base::Fail("the --timeout and --notify flags need --wait");
  auto wait_options = WaitOptionsFromFlags();
  if (!wait_options) return std::unexpected(wait_options.error());
  auto description = Description(flavour, args);
  if (!description) return std::unexpected(description.error());
  // A blank task would start an agent with nothing to do; the service's refusal would blame
  // the setup instead.
  if (fs::IsBlank(*description)) return base::Fail(flow::kEmptyDescriptionText);

  auto repos = fetchRepos();
  if (!repos) return std::unexpected(repos.error());

  if (o.repo.empty()) {
    auto match = flow::FindMatchingRepo(*repos);
    if (!match) {
      return base::Fail(
          "No --repo flag provided and the current working directory is not a git repository connected to Tolva. "
          "Please specify --repo or run this command from a connected repository.");
    }
    o.repo = match->FullName;
    // With --json, standard output carries the JSON alone.
    fmt::print(o.json ? stderr : stdout, "Using repository from working directory: {}\n",
               o.json ? ForStderr(o.repo) : ForStdout(o.repo));
  }
  const flow::Repository* repo = FindConnected(*repos, o.repo);
  if (repo == nullptr) {
    // Not owner/name of a connected repository: maybe the path of a local checkout of one.
    if (auto git = fs::NewGitUtilWithPath(o.repo)) {
      o.repo = git->GetRepoFullName();
      repo = FindConnected(*repos, o.repo);
    }
  }
  if (repo == nullptr) {
    return base::Fail(fmt::format(
        "the repo {} either doesn't exist on GitHub or is not connected to Tolva, please make sure to follow {}\n",
        o.repo, base::GetSettings().DocsUrl));
  }
  std::vector<std::string> created;
  auto st = createParallelTasks(ProcessRequestConfig(), fmt::format("github/{}", repo->FullName), *description,
                                o.parallel, o.json ? CreationReport::JSON : CreationReport::Text, &created);
  if (!st || !o.wait) return st;
  std::fflush(stdout);
  auto waited = WaitForSessions(ProcessRequestConfig(), created, *wait_options);
  if (!waited) return waited;
  // A session that was never created did not complete either.
  if (static_cast<int>(created.size()) < o.parallel) {
    return base::Fail(fmt::format("{} of {} session(s) failed to create", o.parallel - static_cast<int>(created.size()),
                                  o.parallel));
  }
  return {};
}

}  // namespace

// Starts one thread per session, takes one result from each over the channel, and leaves all
// reporting to the calling thread so that lines do not mix. A partial failure is printed but still
// returns success; only when no session was created is the status an error.
base::Status createParallelTasks(const flow::RequestConfig& config, const std::string& source,
                                 const std::string& description, int count, CreationReport report,
                                 std::vector<std::string>* created) {
  // Room for every result, so no creation ever waits to report.
  base::Channel<taskResult> results(static_cast<size_t>(count));
  std::vector<std::thread> workers;
  for (int i = 0; i < count; ++i) {
    // `i` is copied because the loop goes on changing it. The rest is captured by reference, so
    // the workers must be joined before this function returns.
    workers.emplace_back([&, i] {
      flow::TaskCreatedMsg msg = flow::CreateTask(base::Context(), config, source, description, {})();
      taskResult r{.index = i};
      if (msg.Err) {
        r.err = msg.Err;
      } else {
        r.taskID = ForStdout(msg.TaskID);
        r.rawID = msg.TaskID;
      }
      results.Send(std::move(r));
    });
  }
  std::vector<taskResult> ok, failed;
  for (int i = 0; i < count; ++i) {
    auto r = results.Receive();
    if (!r) break;
    (r->err ? failed : ok).push_back(std::move(*r));
  }
  if (created != nullptr) {
    // Results arrive in order of completion, so these ids may not follow the start numbers.
    for (const auto& r : ok) created->push_back(r.rawID);
  }
  for (auto& w : workers) w.join();

  const std::string& web = config.WebUrl;
  // The JSON report lists the successes; the failures keep their text, on standard error.
  std::FILE* failures_to = stdout;
  if (report == CreationReport::JSON) {
    failures_to = stderr;
    if (!ok.empty()) {
      std::vector<CreatedSession> created;
      for (const auto& r : ok) created.push_back({r.taskID});
      fmt::print("{}", JSONForStdout(CreatedSessionsJSON(created, web)));
      std::fflush(stdout);
    }
  } else if (!ok.empty()) {
    if (count == 1) {
      fmt::print("Session is created.\nID: {}\nTask: {}\nURL: {}/session/{}\n", ok[0].taskID, description, web,
                 ok[0].taskID);
    } else {
      fmt::print("{} parallel sessions created successfully:\n", ok.size());
      fmt::print("Task: {}\n\n", description);
      for (const auto& r : ok) {
        // If the second of three fails, the headings are #1 and #3, since the number comes from
        // `index` and not from the position in `ok`.
        fmt::print("Session #{}:\n  ID: {}\n  URL: {}/session/{}\n\n", r.index + 1, r.taskID, web, r.taskID);
      }
    }
  }
  if (!failed.empty()) {
    auto shown = [&](std::string_view text) { return failures_to == stderr ? ForStderr(text) : ForStdout(text); };
    fmt::print(failures_to, "\n{} session(s) failed to create:\n", failed.size());
    for (const auto& r : failed) fmt::print(failures_to, "Session #{}: {}\n", r.index + 1, shown(r.err->message()));
    if (ok.empty()) {
      return base::Fail("all sessions failed to create. Please make sure you have finished the setup following " +
                        base::GetSettings().DocsUrl);
    }
  }
  return {};
}

base::Status NewAction(const Args& args) { return CreateSessions(Flavour::New, args); }
base::Status RemoteNewAction(const Args& args) { return CreateSessions(Flavour::RemoteNew, args); }

}  // namespace tolva::cli

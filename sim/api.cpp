/*
 * Answers the REST calls that list, create, read, message and delete sessions, and list sources.
 * Each route goes through Authed, which finds the user from the request; that user then decides
 * which sessions the handler may touch. CreateSession builds a complete Task, with its reply or
 * future timeline already in it, before handing it to the store, so later reads only pick what to
 * show for the current time. Handlers that change the store call Persist afterwards, before they
 * answer.
 */
#include "sim/api.h"

#include "base/log.h"
#include "sim/agent.h"
#include "sim/context.h"
#include "sim/crypto.h"
#include "sim/http.h"
#include "sim/wire.h"

namespace tolva::sim {

namespace {

constexpr const char* kApi = "/v1/rindle";
constexpr int64_t kCreatorId = 1084225755209542812;
// The seed sources were connected a while before the sim's first start.
constexpr int64_t kSourceCreatedMs = 1764547200000;

// Returns null for an id that is not among the seed sources; CreateSession turns that into an
// error.
const SeedSource* FindSource(const std::string& sourceId) {
  for (const auto& s : SeedSources())
    if (s.sourceId == sourceId) return &s;
  return nullptr;
}

HttpResponse JsonOk(const nlohmann::json& j) { return HttpResponse::Json(200, j.dump(2)); }

// The `false` turns off parse exceptions, so bad JSON comes back as a discarded value. Arrays,
// numbers and an empty body are turned down too, which lets callers use contains() and value() on
// the result.
std::optional<nlohmann::json> ParseBody(const HttpRequest& req) {
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// Without a newline, find returns npos and the whole string is returned.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// Runs `fn` for an authenticated caller, or answers 401.
template <typename Fn>
Handler Authed(SimContext& sim, Fn fn) {
  // The handler keeps a reference to `sim` but its own copy of `fn`, so the context must outlive
  // the router's handlers.
  return [&sim, fn](const HttpRequest& req) {
    std::string user;
    if (auto denied = CheckBearer(sim, req, user)) return *denied;
    return fn(req, user);
  };
}

HttpResponse ListTasks(SimContext& sim, const HttpRequest& req, const std::string& user) {
  int pageSize = 50;
  if (req.HasQuery("page_size")) {
    try {
      size_t used = 0;
      // stoi stops at the first character that is not a digit and reports how far it read: "10x"
      // gives 10 with used = 2 of 3, which is rejected below. The throw there shares the 400
      // answer with stoi's own exceptions.
      pageSize = std::stoi(req.Query("page_size"), &used);
      if (used != req.Query("page_size").size() || pageSize < 0) throw std::invalid_argument("page_size");
    } catch (const std::exception&) {
      return ApiError(400, "Invalid value for page_size: \"" + req.Query("page_size") + "\"");
    }
    // Zero means the default and not an empty page, which could never move on to the next one.
    if (pageSize == 0) pageSize = 50;
  }
  // The cap applies to the default as well as to a size the caller asked for.
  pageSize = std::min(pageSize, sim.options.maxPageSize);
  size_t offset = 0;
  if (std::string token = req.Query("page_token"); !token.empty()) {
    try {
      // The token is simply the index of the first session on the page, so sessions added or
      // deleted between two calls can shift what the next page holds.
      offset = std::stoul(token);
    } catch (const std::exception&) {
      return ApiError(400, "Invalid page_token.");
    }
  }
  auto tasks = sim.store.ListTasks(user);
  // One time for the whole page, so all sessions on it are shown as of the same moment.
  auto now = Clock::now();
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = offset; i < tasks.size() && list.size() < static_cast<size_t>(pageSize); ++i)
    list.push_back(TaskToJson(tasks[i], now, sim.BaseUrl(), false));
  // With 120 sessions and pages of 50, offset 50 gives the token "100"; offset 100 lists the last
  // 20, next is 120 and the token is empty. An offset past the end gives an empty list and no
  // token.
  size_t next = offset + list.size();
  return JsonOk({{"tasks", list}, {"nextPageToken", next < tasks.size() ? std::to_string(next) : ""}});
}

// A session of another user gives the same result as one that does not exist, so callers answer
// 404 for both and do not reveal that the id is in use.
std::optional<Task> OwnedTask(SimContext& sim, const std::string& id, const std::string& user) {
  auto t = sim.store.GetTask(id);
  if (!t || t->user != user) return std::nullopt;
  return t;
}

HttpResponse NotFound(const std::string& id) { return ApiError(404, "Session " + id + " was not found."); }

// All checks on the body and the owner come before the update, so a refused message leaves the
// session as it was.
HttpResponse Interact(SimContext& sim, const HttpRequest& req, const std::string& user) {
  const std::string id = req.matches.at(1);
  auto body = ParseBody(req);
  if (!body) return ApiError(400, "Invalid JSON payload received.");
  // The id in the body is optional, but when present it has to agree with the URL.
  std::string bodyId = body->value("taskId", "");
  if (!bodyId.empty() && bodyId != id) return ApiError(400, "taskId in the body does not match the URL.");
  if (!body->contains("userActivity") || !(*body)["userActivity"].is_object())
    return ApiError(400, "userActivity is required.");
  if (!OwnedTask(sim, id, user)) return NotFound(id);
  nlohmann::json activity = (*body)["userActivity"];
  // Other kinds of activity are stored as well; they just leave `feedback` empty, and that is what
  // a conversation agent then answers.
  std::string feedback;
  if (activity.contains("feedbackGiven") && activity["feedbackGiven"].is_object())
    feedback = activity["feedbackGiven"].value("feedback", "");
  nlohmann::json userStep;
  auto now = Clock::now();
  // The callback changes the stored task, while OwnedTask gave only a value to check. It fills
  // `userStep` by reference, which is read once UpdateTask returns.
  sim.store.UpdateTask(id, [&](Task& t) {
    Step s;
    s.id = NewStepId();
    s.visibleAt = now;
    // The server's id replaces one the client may have sent, so the activity and its step carry
    // the same id.
    activity["activityStepId"] = s.id;
    s.userActivity = activity;
    // The conversation agent works on every message; feedback to a finished asynchronous
    // session is acknowledged without reopening it.
    if (t.conversation) s.status = "IN_PROGRESS";
    // The user's step goes in before the answer. Both have the same time, so only their place in
    // the list tells which came first.
    t.steps.push_back(s);
    if (t.conversation) {
      AppendConversationReply(t, feedback, now, sim.script);
    } else {
      Step ack;
      ack.id = NewStepId();
      ack.visibleAt = now;
      ack.agentActivity = {{"agentMessaged", {{"text", "Thanks, I'll take that into account."}}}};
      t.steps.push_back(ack);
    }
    // Only the user's own step is returned; the agent's answer has to be fetched through the
    // activities route.
    userStep = StepToJson(t, s);
  });
  sim.Persist();
  return JsonOk({{"activitySteps", nlohmann::json::array({userStep})}});
}

HttpResponse DeleteTasks(SimContext& sim, const HttpRequest& req, const std::string& user) {
  auto body = ParseBody(req);
  if (!body) return ApiError(400, "Invalid JSON payload received.");
  if (!body->contains("taskIds") || !(*body)["taskIds"].is_array() || (*body)["taskIds"].empty())
    return ApiError(400, "taskIds must list at least one session.");
  std::vector<std::string> ids;
  // The ids are collected first, so a value that is not a string stops the call before anything is
  // deleted.
  for (const auto& v : (*body)["taskIds"]) {
    if (!v.is_string()) return ApiError(400, "taskIds must be strings.");
    ids.push_back(v.get<std::string>());
  }
  // All or nothing: a batch naming an unknown session deletes none.
  for (const auto& id : ids)
    if (!OwnedTask(sim, id, user)) return NotFound(id);
  for (const auto& id : ids) sim.store.DeleteTask(user, id);
  // One save covers the whole batch.
  sim.Persist();
  return JsonOk(nlohmann::json::object());
}

}  // namespace

nlohmann::json SourcesJson(const std::string& user, const std::string& configuredUser) {
  nlohmann::json list = nlohmann::json::array();
  // Any other account gets an empty list, not an error.
  if (user != configuredUser) return {{"sources", list}, {"nextPageToken", ""}};
  for (const auto& s : SeedSources()) {
    // `rindle` starts as null and becomes an object at the first key assigned to it.
    nlohmann::json branches = nlohmann::json::array(), rindle;
    std::string def = "main";
    // The branches and the default come from the seeded repository when there is one. Otherwise
    // the source is listed with the single branch "main", the same fallback CreateSession uses.
    if (const SeedRepo* repo = s.github ? GitHost::Find(s.owner, s.name) : nullptr) {
      def = repo->defaultBranch;
      for (const auto& b : GitHost::Branches(*repo)) branches.push_back({{"name", b}});
      rindle["githubSource"] = {{"isPrivate", repo->isPrivate},
                                {"repoName", repo->name},
                                {"repoOwner", repo->owner},
                                {"accessStatus", s.status == "SOURCE_STATUS_ACTIVE" ? "ACCESS_GRANTED" : "ACCESS_REVOKED"},
                                {"repoLifecycleState", "REPO_LIFECYCLE_STATE_ACTIVE"},
                                {"environmentSetupScript", ""},
                                {"exportedSnapshotId", nullptr},
                                {"testCommand", ""}};
    } else {
      branches.push_back({{"name", def}});
      // The key is kept with a null value, so both forms of source have a githubSource field.
      rindle["githubSource"] = nullptr;
      rindle["gitlabSource"] = {{"projectPath", s.owner + "/" + s.name}};
    }
    rindle["branches"] = branches;
    rindle["defaultBranch"] = {{"name", def}};
    std::string created = FormatTime(FromEpochMs(kSourceCreatedMs));
    list.push_back({{"name", "sources/" + s.sourceId},
                    {"id", s.sourceId},
                    {"sourceId", s.sourceId},
                    {"rindleSource", rindle},
                    {"createdAt", created},
                    {"updatedAt", created},
                    {"sourceStatus", s.status}});
  }
  return {{"sources", list}, {"nextPageToken", ""}};
}

// Bad input returns an error and stores nothing. Once the input is accepted a session is always
// stored, even if the agent's git work fails: that becomes a failed step in the session.
base::Result<std::string> CreateSession(SimContext& sim, const std::string& user, const nlohmann::json& request,
                                        TimePoint createdAt, const AgentScript* script) {
  Task t;
  // value() throws when a key holds the wrong type, or when `metadata` is not an object; the catch
  // turns this into an error message for the caller.
  try {
    t.description = request.value("description", "");
    t.title = request.value("title", "");
    t.sourceId = request.value("sourceId", "");
    t.agentConfig = request.value("agentConfig", nlohmann::json::object());
    nlohmann::json metadata = request.value("metadata", nlohmann::json::object());
    t.origin = metadata.value("taskOrigin", "TASK_ORIGIN_UNSPECIFIED");
    // The default only covers a missing key, so a null or a string could still arrive here, and
    // the value() calls made on agentConfig later need an object.
    if (!t.agentConfig.is_object()) return base::Fail("agentConfig must be an object.");
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(std::string("Invalid session request: ") + e.what());
  }
  if (t.description.empty()) return base::Fail("description is required.");
  // The title falls back to the first line of the description, and from there reaches the notes,
  // the plan and the commit message.
  if (t.title.empty()) t.title = FirstLine(t.description);
  const SeedRepo* repo = nullptr;
  // A session without a source is allowed: startingBranch stays empty and the agent works in a new
  // repository.
  if (!t.sourceId.empty()) {
    const SeedSource* source = FindSource(t.sourceId);
    if (!source) return base::Fail("Source " + t.sourceId + " is not connected.");
    if (source->status != "SOURCE_STATUS_ACTIVE") return base::Fail("Source " + t.sourceId + " is not active.");
    // `repo` stays null for a source that is not on GitHub. The session is still accepted, and its
    // change is made in an empty repository.
    repo = source->github ? sim.githost->Find(source->owner, source->name) : nullptr;
    t.startingBranch = repo ? repo->defaultBranch : "main";
  }
  // The remainder is below 9 * 10^18, so adding 10^18 gives a number from 10^18 to just under
  // 10^19: always 19 digits, no leading zero, and within 64 bits.
  t.id = std::to_string(RandomU64() % 9000000000000000000ULL + 1000000000000000000ULL);
  t.user = user;
  t.creatorId = kCreatorId;
  t.createdAt = createdAt;
  t.conversation = t.agentConfig.value("agentName", "") == "brisco";
  // A conversation opens with the description as the user's first message and is answered at once,
  // both dated at the creation time.
  if (t.conversation) {
    t.initialStatus = "IN_PROGRESS";
    Step first;
    first.id = NewStepId();
    first.visibleAt = createdAt;
    first.userActivity = {{"activityStepId", first.id}, {"feedbackGiven", {{"feedback", t.description}}}};
    t.steps.push_back(first);
    AppendConversationReply(t, t.description, createdAt, sim.script);
  } else {
    std::vector<std::string> localPatches;
    // Entries without a patch object are skipped. A patch without a unidiff becomes an empty
    // string, which MakeAgentChange passes over. Order is kept, as later patches may build on
    // earlier ones.
    for (const auto& c : request.value("localCommits", nlohmann::json::array()))
      if (c.is_object() && c.contains("patch") && c["patch"].is_object())
        localPatches.push_back(c["patch"].value("unidiff", ""));
    // The git work is done here, so the call returns only after it has finished; just the showing
    // of the steps is delayed.
    auto change = MakeAgentChange(t, repo ? sim.githost->RepoPath(*repo) : std::filesystem::path(), sim.scratchDir,
                                  localPatches, script ? *script : AgentScript{});
    if (change) {
      // "#fail" in the description, or the sim's own extra key, makes the agent fail.
      bool failing = t.description.find("#fail") != std::string::npos || request.value("simulateFailure", false);
      PlanAsyncTimeline(t, *change, SessionStepMs(t.description, request, sim.options.stepMs), failing);
    } else {
      // Patches that do not apply come from the user's input and are not logged. Other failures
      // are logged in full, while the user sees only a general message.
      if (!change.error().is(kLocalChangesKind))
        base::log::Error("the simulated agent could not make its change", "session", t.id, "err", change.error());
      Step failed;
      failed.id = NewStepId();
      // The failure appears after one default interval; "#takes=" plays no part here.
      failed.visibleAt = createdAt + std::chrono::milliseconds(sim.options.stepMs);
      std::string why = change.error().is(kLocalChangesKind) ? change.error().message()
                                                              : "The environment could not be set up.";
      failed.agentActivity = {{"taskFailed", {{"userVisibleFailureMessage", why}}}};
      failed.status = "FAILED";
      t.steps.push_back(failed);
    }
  }
  // Copied now because the task is moved into the store on the next line.
  std::string id = t.id;
  sim.store.PutTask(std::move(t));
  sim.Persist();
  return id;
}

// The handlers hold `sim` by reference and look up sessions on every call. In the patterns,
// ([^/]+) cannot cross a slash, so the captured id is a single path segment.
void RegisterApiRoutes(Router& router, SimContext& sim) {
  const std::string api = kApi;
  router.Get(api + "/tasks", Authed(sim, [&sim](const HttpRequest& req, const std::string& user) {
               return ListTasks(sim, req, user);
             }));
  router.Post(api + "/tasks", Authed(sim, [&sim](const HttpRequest& req, const std::string& user) {
                auto body = ParseBody(req);
                if (!body) return ApiError(400, "Invalid JSON payload received.");
                // No script is passed, so sessions made over HTTP get only the notes file and the
                // closing note on top of the user's patches.
                auto id = CreateSession(sim, user, *body, Clock::now());
                // Every error from CreateSession is answered as a 400 with its message.
                if (!id) return ApiError(400, id.error().message());
                return JsonOk({{"taskId", *id}, {"name", "sessions/" + *id}, {"url", sim.BaseUrl() + "/session/" + *id}});
              }));
  router.Post(api + "/tasks:delete", Authed(sim, [&sim](const HttpRequest& req, const std::string& user) {
                return DeleteTasks(sim, req, user);
              }));
  router.Post(api + "/tasks/([^/]+):interact", Authed(sim, [&sim](const HttpRequest& req, const std::string& user) {
                return Interact(sim, req, user);
              }));
  router.Get(api + "/tasks/([^/]+)/activities", Authed(sim, [&sim](const HttpRequest& req, const std::string& user) {
               auto t = OwnedTask(sim, req.matches.at(1), user);
               if (!t) return NotFound(req.matches.at(1));
               nlohmann::json steps = nlohmann::json::array();
               // The stored timeline may hold steps dated ahead, so the steps to list are taken
               // from the view for the present time and not from the task itself.
               for (const Step* s : ViewAt(*t, Clock::now()).steps) steps.push_back(StepToJson(*t, *s));
               return JsonOk({{"activitySteps", steps}, {"nextPageToken", ""}});
             }));
  router.Get(api + "/tasks/([^/]+)", Authed(sim, [&sim](const HttpRequest& req, const std::string& user) {
               auto t = OwnedTask(sim, req.matches.at(1), user);
               if (!t) return NotFound(req.matches.at(1));
               return JsonOk({{"task", TaskToJson(*t, Clock::now(), sim.BaseUrl(), true)}});
             }));
  router.Get(api + "/sources", Authed(sim, [&sim](const HttpRequest&, const std::string& user) {
               return JsonOk(SourcesJson(user, sim.options.user));
             }));
}

}  // namespace tolva::sim

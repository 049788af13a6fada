/*
 * Registers the HTTP routes under /_sim through which a client steers and inspects the running
 * simulator. Each handler works directly on the shared SimContext: it queues faults and scripted
 * replies, reads the request log, issues tokens, arranges denials, moves sessions and configures
 * the release. The handlers hold the context by reference, so it must outlive the router. Input
 * they reject is answered with a 400 through BadRequest, and only the token and session status
 * routes call Persist.
 */
#include "sim/admin.h"

#include "sim/agent.h"
#include "sim/api.h"
#include "sim/context.h"
#include "sim/http.h"
#include "sim/oauth.h"
#include "sim/wire.h"

namespace tolva::sim {

namespace {

HttpResponse JsonOk(const nlohmann::json& j) { return HttpResponse::Json(200, j.dump(2)); }

// An empty body counts as {}, so a POST without one falls back on the defaults. Parsing runs with
// exceptions off, and malformed text comes back as nullopt. The value may be of any JSON type, so
// callers that look up keys must check for an object first.
std::optional<nlohmann::json> Body(const HttpRequest& req) {
  auto j = nlohmann::json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

HttpResponse BadRequest(const std::string& message) { return ApiError(400, message); }

}  // namespace

void RegisterAdminRoutes(Router& router, SimContext& sim) {
  router.Get("/_sim/health", [&sim](const HttpRequest&) {
    // The port is read on each request, not when the route is registered.
    return JsonOk({{"ok", true}, {"port", sim.port.load()}, {"baseUrl", sim.BaseUrl()}});
  });

  router.Post("/_sim/faults", [&sim](const HttpRequest& req) {
    auto j = Body(req);
    if (!j) return BadRequest("the body must be JSON");
    // All items are parsed before the first is added, so an error in the third of three faults
    // leaves none of them queued.
    std::vector<Fault> parsed;
    // A single fault is wrapped in an array so that one loop serves both forms; an empty array
    // adds nothing and reports 0.
    for (const auto& item : j->is_array() ? *j : nlohmann::json::array({*j})) {
      auto f = ParseFault(item);
      if (!f) return BadRequest(f.error().message());
      parsed.push_back(*f);
    }
    for (auto& f : parsed) sim.faults.Add(std::move(f));
    return JsonOk({{"added", parsed.size()}});
  });
  router.Get("/_sim/faults", [&sim](const HttpRequest&) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& f : sim.faults.List()) list.push_back(FaultToJson(f));
    return JsonOk({{"faults", list}});
  });
  router.Delete("/_sim/faults", [&sim](const HttpRequest&) {
    sim.faults.Clear();
    return JsonOk(nlohmann::json::object());
  });

  router.Get("/_sim/requests", [&sim](const HttpRequest& req) {
    size_t limit = 50;
    if (req.HasQuery("limit")) {
      try {
        limit = std::stoul(req.Query("limit"));
      } catch (const std::exception&) {
        // Reached both for text that is no number and for one too large for std::stoul, since it
        // throws in either case.
        return BadRequest("limit must be a number");
      }
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : sim.requests.Find(req.Query("method"), req.Query("path"), limit))
      list.push_back(LoggedRequestToJson(r));
    return JsonOk({{"requests", list}});
  });
  router.Delete("/_sim/requests", [&sim](const HttpRequest&) {
    sim.requests.Clear();
    return JsonOk(nlohmann::json::object());
  });

  router.Post("/_sim/tokens", [&sim](const HttpRequest& req) {
    auto j = Body(req);
    // value() throws on anything but an object, hence the check before the lookups.
    if (!j || !j->is_object()) return BadRequest("the body must be a JSON object");
    std::string user = j->value("user", sim.options.user);
    int ttl = j->value("expiresIn", sim.options.tokenTtlSeconds);
    auto body = IssueTokens(sim, user, sim.options.scope, sim.options.clientId, true, ttl);
    sim.Persist();
    return JsonOk(body);
  });

  router.Post("/_sim/auth", [&sim](const HttpRequest& req) {
    auto j = Body(req);
    if (!j || !j->is_object()) return BadRequest("the body must be a JSON object");
    // The three fields change under one lock, so another holder of the mutex never sees a new
    // count with an old error. Omitted keys are reset, not kept: posting {} sets denyNext back to
    // 0.
    std::lock_guard lock(sim.auth.mu);
    sim.auth.denyNext = j->value("denyNext", 0);
    sim.auth.error = j->value("error", std::string("access_denied"));
    sim.auth.errorDescription = j->value("errorDescription", std::string("The user denied access to the application."));
    return JsonOk({{"denyNext", sim.auth.denyNext}});
  });

  router.Post("/_sim/conversation", [&sim](const HttpRequest& req) {
    auto j = Body(req);
    if (!j) return BadRequest("the body must be JSON");
    if (auto st = AddReplies(*j, sim.script); !st) return BadRequest(st.error().message());
    // This is the size of the script after the call, not the number of replies in this body.
    return JsonOk({{"queued", sim.script.Size()}});
  });
  router.Delete("/_sim/conversation", [&sim](const HttpRequest&) {
    sim.script.Clear();
    return JsonOk(nlohmann::json::object());
  });

  // Moves a session to another status now; the steps its agent had planned for later are dropped,
  // so the status stays until the next call.
  router.Post("/_sim/tasks/([^/]+)/status", [&sim](const HttpRequest& req) {
    auto j = Body(req);
    // The order matters: indexing by key throws on an array, so the object test comes first. A
    // missing "status" is inserted as null and then fails the string test. Any other non-empty
    // string is accepted.
    if (!j || !j->is_object() || !(*j)["status"].is_string() || (*j)["status"].get<std::string>().empty())
      return BadRequest("the body must be an object with a \"status\" such as \"COMPLETED\"");
    std::string status = (*j)["status"].get<std::string>();
    // Taken once, so the cut and the new step share the same instant: a step due exactly now
    // stays, one due a second later goes, and the new one is visible at once.
    auto now = Clock::now();
    bool found = sim.store.UpdateTask(req.matches.at(1), [&](Task& t) {
      std::erase_if(t.steps, [&](const Step& s) { return s.visibleAt > now; });
      Step s;
      s.id = NewStepId();
      s.visibleAt = now;
      s.status = status;
      if (status == "FAILED") {
        s.agentActivity = {{"taskFailed", {{"userVisibleFailureMessage", "The session was failed by a test."}}}};
      } else {
        s.agentActivity = {{"agentMessaged", {{"text", "The status is now " + status + "."}}}};
      }
      t.steps.push_back(std::move(s));
    });
    if (!found) return ApiError(404, "Session " + req.matches.at(1) + " was not found.");
    sim.Persist();
    return JsonOk({{"status", status}});
  });

  router.Get("/_sim/release", [&sim](const HttpRequest&) { return JsonOk(sim.release->Describe()); });
  router.Post("/_sim/release", [&sim](const HttpRequest& req) {
    auto j = Body(req);
    if (!j) return BadRequest("the body must be JSON");
    if (auto st = sim.release->Configure(*j); !st) return BadRequest(st.error().message());
    return JsonOk(sim.release->Describe());
  });
}

}  // namespace tolva::sim

// The service's REST API under /v1/rindle.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"

namespace tolva::sim {

class Router;
struct SimContext;
struct AgentScript;

void RegisterApiRoutes(Router& router, SimContext& sim);

// The sources an account sees, as the API lists them.
nlohmann::json SourcesJson(const std::string& user, const std::string& configuredUser);

// Creates a session as POST /tasks does, for `user`, created at `createdAt`.
// Returns the new session's id or a message for a 400 answer.
base::Result<std::string> CreateSession(SimContext& sim, const std::string& user, const nlohmann::json& request,
                                        std::chrono::system_clock::time_point createdAt,
                                        const AgentScript* script = nullptr);

}  // namespace tolva::sim

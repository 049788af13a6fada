// The test-only admin API under /_sim: faults, received requests, tokens, agent script.
#pragma once

namespace tolva::sim {

class Router;
struct SimContext;

void RegisterAdminRoutes(Router& router, SimContext& sim);

}  // namespace tolva::sim

// The web pages a user opens: the session page, the docs and the front page.
#pragma once

namespace tolva::sim {

class Router;
struct SimContext;

void RegisterPageRoutes(Router& router, SimContext& sim);

}  // namespace tolva::sim

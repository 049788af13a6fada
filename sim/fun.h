// The palette's fun endpoints: a random comic, species pictures and an animation stream.
#pragma once

#include <string>

#include "base/error.h"

namespace tolva::sim {

class Router;
struct SimContext;

// A small RGBA PNG picture for species number `n` (1..151), deterministic in `n`.
base::Result<std::string> SpeciesPng(int n);
// Frame `i` of the animation: clear screen, cursor home, a colour, then lines of text.
std::string AnimationFrame(int i);

void RegisterFunRoutes(Router& router, SimContext& sim);

}  // namespace tolva::sim

// The sessions a fresh sim shows, so a first run has something to list.
#pragma once

namespace tolva::sim {

struct SimContext;

void SeedSessions(SimContext& sim);

}  // namespace tolva::sim

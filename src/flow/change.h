// Changes as unified diffs: what the agent produced, and the local commits sent with a new task.
#pragma once

#include <optional>
#include <string>

namespace tolva::flow {

struct Patch {
  std::string Unidiff;  // a unified diff as printed by git
};

struct GitCommit {
  std::optional<flow::Patch> Patch;
  std::string BaseCommitID;  // the commit the patch applies to
  std::string CommitID;      // a hash, or the pseudo ids "cachedDiff" and "tempDiff"
};

}  // namespace tolva::flow

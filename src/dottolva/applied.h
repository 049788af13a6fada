// The patches this program applied to checkouts, each kept as it was applied under the state
// directory (applied/<session id>-<UTC time>.patch), so that every apply can be undone later.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fs/command.h"
#include "fs/runner.h"

namespace tolva::dottolva {

// One kept patch.
struct AppliedPatch {
  std::string path;       // the file holding it
  std::string appliedAt;  // UTC, as "2026-12-16 19:14:44 UTC"
  std::string patch;
};

// StateDir() + "/applied"; "" while the state directory is unknown.
std::string AppliedDir();

// Keeps `patch` as applied for `session_id` at `now`, in a new file readable only by the user
// (the directory is created 0700). Returns the file's path. A session id CheckSessionId refuses
// is refused here too.
base::Result<std::string> KeepAppliedPatch(const std::string& session_id, std::string_view patch,
                                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The most recent kept patch of `session_id` that has not been undone; nullopt when none.
base::Result<std::optional<AppliedPatch>> LatestAppliedPatch(const std::string& session_id);

// Marks a kept patch as undone: it stays beside the others with ".reverted" added to its name,
// and the next undo of the session finds the one kept before it.
base::Status RetireAppliedPatch(const std::string& path);

// Removes a kept patch whose apply failed after it was kept.
void ForgetAppliedPatch(const std::string& path);

// Applies `patch` as it is at the top level of the checkout holding `dir` (all files or none,
// see fs::ApplyPatchAtTopLevel), after keeping it for `session_id`. A failed apply forgets the
// kept copy; a copy that cannot be kept does not stop the apply.
struct KeptApply {
  fs::CommandOutput output;
  base::Status kept;  // why no copy was kept, when none was
};
KeptApply ApplyAndKeep(const std::string& session_id, const std::string& dir, const std::string& patch,
                       fs::ProcessRunner* runner = nullptr);

}  // namespace tolva::dottolva

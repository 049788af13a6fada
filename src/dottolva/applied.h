// The patches this program applied to checkouts, each kept as it was applied under the state
// directory (applied/<session id>-<UTC time>.patch), so that every apply can be undone later,
// beside the top-level folder of the checkout it went into (the same name ending in ".checkout"
// instead; records kept before there was one have none).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "fs/command.h"
#include "fs/runner.h"

namespace tolva::dottolva {

// One kept patch.
struct AppliedPatch {
  std::string path;       // the file holding it
  std::string appliedAt;  // UTC, as "2026-12-16 19:14:44 UTC"
  std::string patch;
  std::string checkout;   // the checkout's top-level folder; "" in a record that does not say
};

// StateDir() + "/applied"; "" while the state directory is unknown.
std::string AppliedDir();

// Keeps `patch` as applied for `session_id` at `now` to the checkout whose top-level folder is
// `checkout`, in new files readable only by the user (the directory is created 0700). Returns the
// patch file's path. A session id CheckSessionId refuses is refused here too.
base::Result<std::string> KeepAppliedPatch(const std::string& session_id, std::string_view patch, std::string_view checkout,
                                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The most recent kept patch of `session_id` that has not been undone; nullopt when none.
base::Result<std::optional<AppliedPatch>> LatestAppliedPatch(const std::string& session_id);

// Marks a kept patch as undone: it stays beside the others with ".reverted" added to its name
// (and to its checkout's file), and the next undo of the session finds the one kept before it.
base::Status RetireAppliedPatch(const std::string& path);

// Removes a kept patch (and its checkout's file) whose apply failed after it was kept.
void ForgetAppliedPatch(const std::string& path);

// Applies `patch` as it is at the top level of the checkout holding `dir` (all files or none,
// see fs::ApplyPatchAtTopLevel), after keeping it for `session_id`. A failed apply forgets the
// kept copy; a copy that cannot be kept does not stop the apply. Ending `ctx` stops git.
struct KeptApply {
  fs::CommandOutput output;
  base::Status kept;  // why no copy was kept, when none was
};
KeptApply ApplyAndKeep(const std::string& session_id, const std::string& dir, const std::string& patch,
                       fs::ProcessRunner* runner = nullptr, const base::Context& ctx = base::Context());

}  // namespace tolva::dottolva

// A session's patch looked at against the checkout that holds a directory before anything is
// written, and applied once the user has agreed. The answers are data; the caller words them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dottolva/applied.h"
#include "fs/git_patch.h"
#include "fs/runner.h"

namespace tolva::local {

// The owner/name of the checkout at a top level.
using RepoNameFunc = std::function<std::string(const std::string& topLevel)>;

// Whether a session's patch may go into a checkout: the session's repository (owner/name; "" for
// a session on none) is among the `connected` ones, and the checkout (`checkout`, owner/name) is
// that repository or a fork of it that kept the repository's name. Names on the code host ignore
// letter case. Refused with "Repository mismatch: ..." naming both, before anything runs.
base::Status CheckRepository(std::string_view sessionRepo, std::string_view checkout,
                             const std::vector<std::string>& connected);

struct PatchReview {
  // The dry run at the checkout's top level; its topLevel is "" when the directory is in no
  // repository (or git could not be run), and its Err says why.
  fs::PatchCheck check;
  std::string repo;  // the checkout's owner/name; "" without a checkout

  bool inCheckout() const { return !check.topLevel.empty(); }
  // Nothing stands between the user's yes and the apply.
  bool clean() const { return inCheckout() && check.clean(); }
};

// Dry-runs `patch` at the top level of the checkout holding `dir` (a program started in a
// subdirectory still patches every file), and names the checkout through `repoName` when given,
// else through git. git runs through `runner`; ending `ctx` stops the dry run and the naming.
PatchReview ReviewPatch(const base::Context& ctx, std::string_view dir, std::string_view patch, fs::ProcessRunner& runner,
                        const RepoNameFunc& repoName = {});

// Applies a clean reviewed `patch` at its checkout's top level, keeping a copy of it for undo
// under the state directory. Ending `ctx` stops git.
dottolva::KeptApply ApplyReviewedPatch(const base::Context& ctx, const std::string& sessionID, const PatchReview& review,
                                       const std::string& patch, fs::ProcessRunner& runner);

// The working directory; "." when it cannot be found.
std::string WorkingDirectory();

}  // namespace tolva::local

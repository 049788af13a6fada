// Applying a session's patch to a checkout the careful ways the command line offers: a dry run,
// a three-way merge on request, and a kept copy of every apply so that it can be undone.
#pragma once

#include <string>

#include "base/error.h"
#include "dottolva/applied.h"

namespace tolva::cli {

// The line after a successful apply: how to undo it, or, when no copy was kept, why and how to
// undo it by hand.
void SayUndo(const std::string& session_id, const dottolva::KeptApply& applied);

// `--check`: prints what the patch would change in the checkout holding `dir`, changing nothing;
// fails (listing each file git refused and why) when it would not apply.
base::Status CheckOnly(const std::string& dir, const std::string& full_name, const std::string& patch);

// `--3way`: applies as it is when it applies cleanly (printing `success_line`), otherwise with
// git's three-way merge, reporting merged, conflicted and staged files. Conflicts fail the command.
base::Status ApplyThreeWay(const std::string& session_id, const std::string& dir, const std::string& full_name,
                           const std::string& patch, const std::string& success_line);

// `remote pull --revert [--check]`: reverses the session's most recent kept patch in the checkout
// holding `dir`, after checking that it reverses cleanly.
base::Status RevertKept(const std::string& session_id, const std::string& dir, const std::string& full_name,
                        bool check_only);

}  // namespace tolva::cli

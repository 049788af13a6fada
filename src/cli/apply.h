// Applying a session's patch to a checkout the careful ways the command line offers: a dry run,
// a three-way merge on request, and a kept copy of every apply so that it can be undone.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "dottolva/applied.h"
#include "fs/git_patch.h"
#include "fs/runner.h"

namespace tolva::cli {

// One line per file git refused and why, then how many whitespace warnings git gave beside them.
std::string Rejections(const std::vector<fs::PatchRejection>& rejections, int whitespace_warnings);

// A plain apply git refused: its reasons, one per file (or its own lines when it gave no reason
// about a file), without the command's output around them, and what to try next. The full
// output goes to the log.
inline constexpr const char* kApplyRefusedHint = "Try --3way to merge, or --check to see what fails.";
base::Error ApplyRefused(const std::string& full_name, const fs::CommandOutput& out,
                         const std::string& hint = kApplyRefusedHint);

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

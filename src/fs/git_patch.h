// Looking at a patch before it touches a checkout, and the gentler ways of applying it: a dry
// run with git's own counts, a three-way merge that reports what it left behind, and the reverse
// apply that undoes an earlier one. Like ApplyPatchAtTopLevel, everything runs at the top level
// of the repository that holds the given directory, since a patch names paths from there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "fs/command.h"
#include "fs/runner.h"

namespace tolva::fs {

// One file of a patch as `git apply --numstat` counts it.
struct PatchFileCount {
  std::string path;  // the name after the patch (a renamed file's new name)
  int added = 0;
  int deleted = 0;
  bool binary = false;  // git counts no lines for binary parts
};

// Why one file of a patch does not apply, as git said it.
struct PatchRejection {
  std::string path;  // "" when git named no file
  int line = 0;      // first line of the hunk that failed; 0 when git named none
  std::string reason;

  // "path (hunk at line N): reason", leaving out what git did not say.
  std::string describe() const;
  bool operator==(const PatchRejection&) const = default;
};

enum class PatchDirection { Forward, Reverse };

// The outcome of a dry run. Nothing in the checkout, its index or HEAD changes.
struct PatchCheck {
  std::string topLevel;  // "" when the directory is not in a repository
  std::vector<PatchFileCount> files;
  std::vector<PatchRejection> rejections;  // filled when git refused the patch
  int whitespaceWarnings = 0;              // what git warned about beside the refusal
  std::optional<base::Error> Err;          // set whenever the patch would not apply

  bool clean() const { return !Err.has_value(); }
  int added() const;
  int deleted() const;
  std::vector<std::string> paths() const;
};

// Dry-runs `patch` (or its reverse) with `git apply --check` at the top level of the repository
// that holds `dir`, and counts it with `git apply --numstat`. git runs through `runner` (real
// processes when null); ending `ctx` kills it.
PatchCheck CheckPatchAtTopLevel(const base::Context& ctx, std::string_view dir, std::string_view patch,
                                PatchDirection direction = PatchDirection::Forward, ProcessRunner* runner = nullptr);

// Applies the reverse of `patch` (`git apply -R`) at the top level of the repository holding
// `dir`; like every plain `git apply`, it changes all files or none. Errors as ApplyPatchAtTopLevel.
CommandOutput ReversePatchAtTopLevel(const base::Context& ctx, std::string_view dir, std::string_view patch,
                                     ProcessRunner* runner = nullptr);

// What `git apply --3way` did.
struct ThreeWayOutcome {
  CommandOutput output;
  std::vector<std::string> merged;      // files of the patch applied without conflict
  std::vector<std::string> conflicted;  // files left holding conflict markers
  std::vector<std::string> staged;      // files the merge left staged in the index
  std::vector<PatchRejection> rejections;  // when git refused the patch and changed nothing
  int whitespaceWarnings = 0;              // beside the refusal

  // True when git changed the checkout (with or without conflicts).
  bool applied() const { return output.ok() || !conflicted.empty(); }
};

// Applies `patch` with git's three-way merge in `check.topLevel`, using the files `check`
// counted. git stages what it merges (that is how it records the merge) and leaves conflicted
// files unmerged in the index with markers in the working tree; when it refuses the patch for
// another reason it changes nothing.
ThreeWayOutcome ApplyPatchThreeWay(const base::Context& ctx, const PatchCheck& check, std::string_view patch,
                                   ProcessRunner* runner = nullptr);

// What `git apply` (with the patch on standard input) wrote to its error output: the reasons,
// one per file in git's order, each with its failed hunk; lines git writes in another language
// stay whole, as reasons without a file. Progress lines ("Checking patch", "Performing three-way
// merge...", "Falling back to ...") are left out, and whitespace warnings only counted.
struct ApplyMessages {
  std::vector<PatchRejection> rejections;
  int whitespaceWarnings = 0;
};
ApplyMessages ParseApplyMessages(std::string_view stderr_text);
// The reasons as the user reads them: one line per refused file, then "and N whitespace
// warnings" when git gave any.
std::vector<std::string> RefusalLines(const std::vector<PatchRejection>& rejections, int whitespace_warnings);
// ParseApplyMessages(stderr_text).rejections.
std::vector<PatchRejection> ParsePatchRejections(std::string_view stderr_text);

// The records of `git apply --numstat -z`.
std::vector<PatchFileCount> ParseNumstat(std::string_view numstat_z);

}  // namespace tolva::fs

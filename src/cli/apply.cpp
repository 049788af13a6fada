/*
 * Checks, merges and undoes a session's patch in a git checkout, and words the outcome for the
 * terminal. Each action checks the patch first and goes on to change files only when the result
 * allows it. Refusals come back as error values that list the files concerned, while progress and
 * success go out through PrintForStdout. A patch that went in without conflicts is handed over to
 * be kept under its session id; the undo works from that kept copy rather than from a patch passed
 * in, and sets it aside once it has been reversed.
 */
#include "cli/apply.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "base/context.h"
#include "cli/terminal_text.h"
#include "base/log.h"
#include "dottolva/applied.h"
#include "fs/git_patch.h"
#include "fs/git_util.h"
#include "local/patch_apply.h"
#include "fs/quote.h"

namespace tolva::cli {

namespace {

// An empty list gives an empty string, so a caller that wants a word such as "none" has to supply
// it. {"a", "b"} gives "a, b".
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::string Files(size_t n) { return fmt::format("{} file{}", n, n == 1 ? "" : "s"); }

// "2 files changed, +3 −1" and one line per file, as git counts them.
std::string Summary(const fs::PatchCheck& check) {
  // The text ends in a newline of its own, so callers put it last in their format string and add
  // none.
  std::string out = fmt::format("{} changed, +{} −{}\n", Files(check.files.size()), check.added(), check.deleted());
  for (const auto& f : check.files) {
    // A binary file has no line counts to show, so the word "binary" stands in their place.
    out += f.binary ? fmt::format("  binary  {}\n", f.path) : fmt::format("  +{} −{}  {}\n", f.added, f.deleted, f.path);
  }
  return out;
}

// The checkout is not a repository after all, or git could not be run.
base::Status CheckFailure(const fs::PatchCheck& check) {
  // Err is dereferenced untested: call this only for a check that ended with an error, which the
  // callers read from the lack of a checkout.
  return base::Fail(fmt::format("Failed to check the patch: {}", check.Err->message()));
}

// The checkout holding `dir` is the one the caller named `full_name`.
local::PatchReview Review(const std::string& dir, const std::string& full_name, const std::string& patch) {
  // The callback ignores its argument and answers with the caller's name for the repository. The
  // background context never ends, so nothing here cancels the check.
  return local::ReviewPatch(base::Context(), dir, patch, fs::RealRunner(), [&](const std::string&) { return full_name; });
}

bool SameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  // Device and inode together identify a folder, so a symlink or another spelling of the path
  // still matches. If either path cannot be read the folders count as different, unless the two
  // strings were equal.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The kept patch went into another checkout, perhaps of the same repository: undoing it here
// could reverse the same lines in a checkout that never had them applied.
base::Status AppliedElsewhere(const std::string& session_id, const dottolva::AppliedPatch& kept, const std::string& here) {
  std::string where = fmt::format(
      "The patch of session {} was applied at {} to the checkout at '{}', not to this one ('{}'). Nothing was changed.",
      session_id, kept.appliedAt, kept.checkout, here);
  struct stat st {};
  // The stat result only picks the advice: a checkout that still exists is the place to undo,
  // otherwise a manual command is offered.
  if (::stat(kept.checkout.c_str(), &st) == 0) return base::Fail(where + " Change to that checkout and try again.");
  return base::Fail(fmt::format(
      "{} That checkout is no longer there; to undo the patch here anyway, run: tolva remote pull --session {} | git "
      "apply -R",
      where, fs::ShellWord(session_id)));
}

}  // namespace

// Each line is indented and ends in a newline, so callers can set the result directly before their
// next sentence. No lines give an empty string, which leaves no gap in the message.
std::string Rejections(const std::vector<fs::PatchRejection>& rejections, int whitespace_warnings) {
  std::string out;
  for (const std::string& line : fs::RefusalLines(rejections, whitespace_warnings)) out += "  " + line + "\n";
  return out;
}

// Turns git's refusal into the error shown to the user. The raw output goes to the log first,
// because the message keeps only the reasons parsed from stderr, or git's own lines when no file
// was named.
base::Error ApplyRefused(const std::string& full_name, const fs::CommandOutput& out, const std::string& hint) {
  base::log::Warn("git apply refused the patch", "stdout", out.Stdout, "stderr", out.Stderr, "err", out.Err);
  fs::ApplyMessages said = fs::ParseApplyMessages(out.Stderr);
  std::string reasons = Rejections(said.rejections, said.whitespaceWarnings);
  if (said.rejections.empty()) {
    // Not about a file (git could not run, the patch is corrupt): git's own lines, as they are.
    std::string own;
    for (std::string_view rest = out.Stderr; !rest.empty();) {
      size_t nl = rest.find('\n');
      // With no newline left, nl is npos and substr takes the whole remainder; rest then becomes
      // empty and ends the loop. "a\n\nb" gives two indented lines, a and b, as blank ones are
      // dropped.
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (line.find_first_not_of(" \t\r") != std::string_view::npos) own += "  " + std::string(line) + "\n";
    }
    // Git may have written nothing, for instance when it never started; the run's own error is
    // then the only reason to give.
    if (own.empty() && out.Err) own = "  " + out.Err->message() + "\n";
    reasons = own + reasons;
  }
  return base::Error(fmt::format("Patch does not apply to '{}':\n{}Nothing was changed. {}", full_name, reasons, hint));
}

using dottolva::KeptApply;

void SayUndo(const std::string& session_id, const KeptApply& applied) {
  // A command to copy: the id as one shell word.
  std::string id = fs::ShellWord(session_id);
  // kept holds a value when the patch was stored, and only then can --revert find it. Otherwise
  // the advice is to fetch the patch again and reverse it with git.
  if (applied.kept) {
    PrintForStdout("Undo with: tolva remote pull --session {} --revert\n", id);
    return;
  }
  PrintForStdout("The patch could not be kept for undo ({}). To undo it by hand, run: tolva remote pull --session {} | git apply -R\n",
      applied.kept.error().message(), id);
}

base::Status CheckOnly(const std::string& dir, const std::string& full_name, const std::string& patch) {
  auto review = Review(dir, full_name, patch);
  const fs::PatchCheck& check = review.check;
  if (!review.inCheckout()) return CheckFailure(check);
  // A patch that does not apply is returned as an error, not printed as a result, so the caller
  // sees the check fail.
  if (!review.clean()) {
    return base::Fail(fmt::format(
        "Patch does not apply to '{}':\n{}Nothing was changed. Commit or stash your own changes to these files and "
        "check again, or add --3way to merge the patch into them.",
        full_name, Rejections(check.rejections, check.whitespaceWarnings)));
  }
  PrintForStdout("Patch applies cleanly to '{}': {}", full_name, Summary(check));
  PrintForStdout("Nothing was changed. Run the same command without --check to apply it.\n");
  return {};
}

base::Status ApplyThreeWay(const std::string& session_id, const std::string& dir, const std::string& full_name,
                           const std::string& patch, const std::string& success_line) {
  auto review = Review(dir, full_name, patch);
  const fs::PatchCheck& check = review.check;
  if (!review.inCheckout()) return CheckFailure(check);
  // A patch that applies as it stands skips the merge, so nothing is staged.
  if (review.clean()) {
    auto applied = local::ApplyReviewedPatch(base::Context(), session_id, review, patch, fs::RealRunner());
    if (!applied.output.ok()) {
      return base::Fail(fmt::format("Failed to apply patch:\nstdout: {}\nstderr: {}\nerror: {}", applied.output.Stdout,
                                    applied.output.Stderr, applied.output.Err->message()));
    }
    PrintForStdout("{}", success_line);
    PrintForStdout("Nothing staged: the patch applied as it is, without a merge.\n");
    SayUndo(session_id, applied);
    return {};
  }
  auto merged = fs::ApplyPatchThreeWay(base::Context(), check, patch);
  if (!merged.applied()) {
    return base::Fail(fmt::format(
        "Patch does not apply to '{}', not even with a three-way merge:\n{}Nothing was changed. Commit or stash your "
        "own changes to these files and try again.",
        full_name, Rejections(merged.rejections, merged.whitespaceWarnings)));
  }
  // The merge has already changed files from here on, so the messages below no longer say that
  // nothing was changed.
  PrintForStdout("The patch did not apply as it is, so git merged it three-way into '{}'.\n", full_name);
  PrintForStdout("Merged cleanly: {}\n", merged.merged.empty() ? "none" : Join(merged.merged));
  if (!merged.conflicted.empty()) PrintForStdout("Conflict markers: {}\n", Join(merged.conflicted));
  if (merged.staged.empty()) {
    PrintForStdout("Nothing staged.\n");
  } else {
    PrintForStdout("Staged: {}\n", Join(merged.staged));
  }
  // Conflicts end in an error even though the merge was written, and the return comes before the
  // patch is kept: the files no longer hold exactly the patch's lines, so --revert is not offered.
  if (!merged.conflicted.empty()) {
    return base::Fail(fmt::format(
        "The merge left conflict markers in {}: {}. Edit them to keep the lines you want, then stage them with git "
        "add. A merge with conflicts is not kept for undo.",
        Files(merged.conflicted.size()), Join(merged.conflicted)));
  }
  // kept starts out as success and is replaced only if storing fails. That failure does not fail
  // the command, since the merge is already in place; it just changes the undo advice.
  KeptApply applied{merged.output, {}};
  if (auto kept = dottolva::KeepAppliedPatch(session_id, patch, check.topLevel); !kept) applied.kept = std::unexpected(kept.error());
  PrintForStdout("{}", success_line);
  SayUndo(session_id, applied);
  return {};
}

base::Status RevertKept(const std::string& session_id, const std::string& dir, const std::string& full_name,
                        bool check_only) {
  auto latest = dottolva::LatestAppliedPatch(session_id);
  if (!latest) return std::unexpected(base::Error::Wrap("failed to look for kept patches", latest.error()));
  // Two separate outcomes: the lookup itself failed above, or it worked and found no patch for
  // this session.
  if (!*latest) {
    return base::Fail(fmt::format(
        "No applied patch of session {} is kept, so there is nothing to undo. Only patches applied by tolva on this "
        "machine are kept.",
        session_id));
  }
  const dottolva::AppliedPatch& kept = **latest;
  auto check = fs::CheckPatchAtTopLevel(base::Context(), dir, kept.patch, fs::PatchDirection::Reverse);
  if (check.topLevel.empty()) return CheckFailure(check);
  // Compared before the clean test, because a reverse check could also pass in a second checkout
  // that has the same lines. A kept patch with no recorded checkout skips this and relies on the
  // check alone.
  if (!kept.checkout.empty() && !SameFolder(kept.checkout, check.topLevel)) return AppliedElsewhere(session_id, kept, check.topLevel);
  if (!check.clean()) {
    return base::Fail(fmt::format(
        "The patch of session {} applied at {} cannot be undone in '{}': these files changed since it was applied:\n"
        "{}Nothing was changed and the patch stays kept. Undo your own edits to these files, or change to the "
        "checkout it was applied to, and try again.",
        session_id, kept.appliedAt, full_name, Rejections(check.rejections, check.whitespaceWarnings)));
  }
  // Placed after all the refusals, so --check refuses in the same cases as the real undo.
  if (check_only) {
    PrintForStdout("The patch of session {} applied at {} can be undone cleanly in '{}': {}", session_id, kept.appliedAt,
        full_name, Summary(check));
    PrintForStdout("Nothing was changed. Run the same command without --check to undo it.\n");
    return {};
  }
  auto reversed = fs::ReversePatchAtTopLevel(base::Context(), check.topLevel, kept.patch);
  if (!reversed.ok()) {
    return base::Fail(fmt::format("Failed to undo the patch; it stays kept:\nstdout: {}\nstderr: {}\nerror: {}",
                                  reversed.Stdout, reversed.Stderr, reversed.Err->message()));
  }
  PrintForStdout("✓ Undid the patch of session {} applied at {} in '{}'\n", session_id, kept.appliedAt, full_name);
  // Set aside only after the reversal succeeded, so a failed undo can be tried again. If this step
  // fails the undo still counts as done, and the user is told which file to remove.
  if (auto retired = dottolva::RetireAppliedPatch(kept.path); !retired) {
    PrintForStdout("The kept patch could not be set aside ({}). Remove {} by hand, or the next undo of this session will try it "
        "again.\n",
        retired.error().message(), kept.path);
  }
  return {};
}

}  // namespace tolva::cli

#include "local/patch_apply.h"

#include <filesystem>

#include "fs/git_util.h"

namespace tolva::local {

PatchReview ReviewPatch(const base::Context& ctx, std::string_view dir, std::string_view patch, fs::ProcessRunner& runner,
                        const RepoNameFunc& repoName) {
  PatchReview review;
  review.check = fs::CheckPatchAtTopLevel(ctx, dir, patch, fs::PatchDirection::Forward, &runner);
  if (!review.inCheckout()) return review;
  // Asked here rather than taken from the background refresher, which may not have run yet.
  if (repoName) {
    review.repo = repoName(review.check.topLevel);
  } else if (auto git = fs::NewGitUtilWithPath(review.check.topLevel, &runner)) {
    review.repo = git->GetRepoFullName();
  } else {
    review.repo = std::filesystem::path(review.check.topLevel).filename().string();
  }
  return review;
}

dottolva::KeptApply ApplyReviewedPatch(const base::Context& ctx, const std::string& sessionID, const PatchReview& review,
                                       const std::string& patch, fs::ProcessRunner& runner) {
  return dottolva::ApplyAndKeep(sessionID, review.check.topLevel, patch, &runner, ctx);
}

std::string WorkingDirectory() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return ec ? "." : cwd;
}

}  // namespace tolva::local

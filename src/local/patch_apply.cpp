/*
 * Dry-runs a session's patch against a checkout, then applies it in a separate call. ReviewPatch
 * finds the top level, and the PatchReview it returns carries that path to ApplyReviewedPatch, so
 * both work in the same directory. CheckRepository only compares names and runs no process.
 */
#include "local/patch_apply.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "fs/git_util.h"

namespace tolva::local {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
std::string_view NamePart(std::string_view fullName) { return fullName.substr(fullName.rfind('/') + 1); }

}  // namespace

base::Status CheckRepository(std::string_view sessionRepo, std::string_view checkout,
                             const std::vector<std::string>& connected) {
  bool isConnected = std::any_of(connected.begin(), connected.end(),
                                 [&](const std::string& name) { return Lower(name) == Lower(sessionRepo); });
  // A fork counts by name alone: "bob/Tool" matches a session on "acme/tool".
  bool sameOrFork = Lower(checkout) == Lower(sessionRepo) || Lower(NamePart(checkout)) == Lower(NamePart(sessionRepo));
  if (isConnected && sameOrFork) return {};
  return base::Fail(fmt::format(
      "Repository mismatch: The session was created for '{}', but you are in '{}'.\nYou must be in the same "
      "repository or a fork of it to apply patches.",
      sessionRepo, checkout));
}

PatchReview ReviewPatch(const base::Context& ctx, std::string_view dir, std::string_view patch, fs::ProcessRunner& runner,
                        const RepoNameFunc& repoName) {
  PatchReview review;
  review.check = fs::CheckPatchAtTopLevel(ctx, dir, patch, fs::PatchDirection::Forward, &runner);
  if (!review.inCheckout()) return review;
  // Asked here rather than taken from the background refresher, which may not have run yet.
  if (repoName) {
    review.repo = repoName(review.check.topLevel);
  } else if (auto git = fs::NewGitUtilWithPath(review.check.topLevel, &runner)) {
    git->bindTo(ctx);
    review.repo = git->GetRepoFullName();
  } else {
    // The folder's name has no owner, yet NamePart can still compare it.
    review.repo = std::filesystem::path(review.check.topLevel).filename().string();
  }
  return review;
}

dottolva::KeptApply ApplyReviewedPatch(const base::Context& ctx, const std::string& sessionID, const PatchReview& review,
                                       const std::string& patch, fs::ProcessRunner& runner) {
  // Relies on the caller having seen review.clean(); the review keeps no patch text, so `patch`
  // must be the one reviewed.
  return dottolva::ApplyAndKeep(sessionID, review.check.topLevel, patch, &runner, ctx);
}

std::string WorkingDirectory() {
  // With an error code current_path reports failure, such as a deleted directory, without
  // throwing.
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return ec ? "." : cwd;
}

}  // namespace tolva::local

#include "fs/git_util.h"
#include "local/facts.h"

namespace tolva::local {

using detail::TheFacts;

void getGitInfo() {
  auto& f = TheFacts();
  GitInfo info;
  auto git = fs::NewGitUtil();
  if (!git || !git->IsGitRepo()) {
    info = GitInfo{"unknown", "unknown", "unknown", "unknown/unknown"};
  } else {
    info.RepoName = git->GetRepoName();
    info.BranchName = git->GetCurrentBranchName();
    info.RemoteOwner = git->GetRemoteOwner();
    info.RepoFullName = info.RemoteOwner + "/" + info.RepoName;
  }
  std::lock_guard lock(f.mu);
  f.git = std::move(info);
}

}  // namespace tolva::local

#include "local/facts.h"

namespace tolva::local {

namespace detail {
Facts& TheFacts() {
  static auto* facts = new Facts();
  return *facts;
}
}  // namespace detail

using detail::TheFacts;

GitInfo CurrentGitInfo() {
  auto& f = TheFacts();
  std::lock_guard lock(f.mu);
  return f.git;
}

std::string RepoFullName() { return CurrentGitInfo().RepoFullName; }

std::string BranchName() {
  auto& f = TheFacts();
  std::lock_guard lock(f.mu);
  return f.git.BranchName;
}

std::string SystemBrief() {
  auto& f = TheFacts();
  std::lock_guard lock(f.mu);
  return f.systemBrief;
}

bool GitAvailable() { return TheFacts().gitAvailable.load(); }
bool TreeAvailable() { return TheFacts().treeAvailable.load(); }

}  // namespace tolva::local

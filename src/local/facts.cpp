/*
 * Gives access to the process-wide facts and brief, two heap objects created on first use. Git
 * texts are copied out under the facts' lock, while the tool flags are atomics read without it.
 */
#include "local/facts.h"

namespace tolva::local {

namespace detail {
Facts& TheFacts() {
  // The static is a pointer, so exit() has no destructor to run on the object, and the language
  // makes its first initialisation thread-safe.
  static auto* facts = new Facts();
  return *facts;
}

briefCache& TheBrief() {
  static auto* brief = new briefCache([] { return getSystemBrief(kSystemBriefLimit); }, kSystemBriefReuse);
  return *brief;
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

std::string SystemBrief() { return detail::TheBrief().get(); }

void PrepareSystemBrief() { detail::TheBrief().prepare(); }

bool GitAvailable() { return TheFacts().gitAvailable.load(); }
bool TreeAvailable() { return TheFacts().treeAvailable.load(); }

}  // namespace tolva::local

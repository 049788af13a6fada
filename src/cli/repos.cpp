/*
 * Runs the source-list command synchronously and moves the repositories out of its message, in the
 * order they came.
 */
#include "cli/repos.h"

#include "cli/startup.h"

namespace tolva::cli {

base::Result<std::vector<flow::Repository>> fetchRepos() {
  flow::SourcesFetchedMsg msg = flow::FetchSourceList(base::Context(), ProcessRequestConfig())();
  if (msg.Err) return std::unexpected(base::Error::Wrap("failed to list repos", *msg.Err));
  return std::move(msg.Repos);
}

}  // namespace tolva::cli

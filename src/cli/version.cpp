/*
 * Prints the version, commit, build date and OAuth client id as labelled lines, then reports
 * success.
 */
#include <fmt/format.h>

#include "base/settings.h"
#include "cli/actions.h"

namespace tolva::cli {

base::Status VersionAction(const Args&) {
  fmt::print("Version: {}\nCommit: {}\nDate: {}\nOAuth Client ID: {}\n", base::Version(), base::Commit(),
             base::BuildDate(), base::GetSettings().OAuthClientId);
  return {};
}

}  // namespace tolva::cli

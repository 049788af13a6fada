/*
 * Gathers the folder, repository and branch, and draws them as one line. The reads sit inside the
 * returned command, so they happen when it runs; statusLineView uses only the facts passed in.
 */
#include "tui/status_line.h"

#include <fmt/format.h>

#include "fs/path.h"
#include "local/local.h"
#include "theme/render.h"
#include "tui/shared.h"

namespace tolva::tui {

term::Cmd readStatusFacts() {
  return []() -> term::Msg { return statusFactsMsg{{fs::GetShortCwd(), local::RepoFullName(), local::BranchName()}}; };
}

std::string statusLineView(const statusFacts& facts, const theme::Theme& theme, int width) {
  std::string branch = theme.RepoBranchStyle.Render("(" + facts.branch + ")");
  std::string line = fmt::format(" Working in: {}\t{} {}", facts.cwd, facts.repo, branch);
  return theme::RenderTolvaLogoColor(OneScreenLine(line, width), theme, width);
}

}  // namespace tolva::tui

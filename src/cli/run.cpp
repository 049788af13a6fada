/*
 * Takes one command line to an exit status: it builds the tree, parses argv into the shared
 * options, answers a help request without start-up, then runs the start-up hook and the chosen
 * action. An error from parsing, start-up or the action leaves through Fail, which picks the
 * status.
 */
#include "cli/run.h"

#include <fmt/format.h>

#include "base/log.h"
#include "cli/actions.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/parse.h"
#include "cli/startup.h"
#include "cli/terminal_text.h"
#include "cli/tree.h"

namespace tolva::cli {

namespace {
int Fail(const base::Error& err) {
  // Buffered output goes out first, so the error appears after it.
  std::fflush(stdout);
  // After ctrl+c the user knows why the command ended.
  if (!err.is(kInterruptedKind)) fmt::print(stderr, "Error: {}\n", ForStderr(err.message()));
  return ExitStatusFor(err);
}
}  // namespace

int Execute(const std::vector<std::string>& argv) {
  base::log::SetLevel(base::log::Level::Info);
  Command root = BuildCommandTree();
  AddHelpAndCompletion(root);

  auto inv = Parse(root, argv);
  if (!inv) return Fail(inv.error());
  GetOptions().themeGiven = inv->given.contains("theme");
  const Command& chosen = *inv->path.back();
  if (inv->help || !chosen.run) {
    fmt::print("{}", RenderHelp(inv->path));
    return 0;
  }
  StartupNeeds needs{
      .local_context = chosen.uses_local_context,
      .notices = GetOptions().json ? stderr : stdout,
  };
  if (auto st = StartupHook(needs); !st) return Fail(st.error());
  if (auto st = chosen.run(inv->args); !st) return Fail(st.error());
  return 0;
}

}  // namespace tolva::cli

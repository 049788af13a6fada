/*
 * Runs a fixed list of commands under one shared deadline, joins their output into a text and
 * caches it. In briefCache, gathering_ is taken before mu_: the first lets one caller gather while
 * others wait, the second covers just the copies. prepare() runs the same get() on a detached
 * thread.
 */
#include <system_error>
#include <thread>

#include "base/context.h"
#include "fs/command.h"
#include "local/local.h"

namespace tolva::local {

std::vector<std::string> SystemBriefCommands(bool tree_available) {
  return {
      "uname -a",
      "python --version",
      "python3 --version",
      "node --version",
      "echo $HOME",
      "pwd",
      tree_available ? "tree --gitignore -L 2 --filelimit=50 ." : "find . -maxdepth 3 -mindepth 1 -name \".*\" -prune -o -print",
  };
}

std::string systemBriefOf(const std::vector<std::string>& commands, std::chrono::milliseconds limit) {
  base::Context ctx = base::Context::WithTimeout(base::Context(), limit);
  std::string brief = "Here is some brief info about the computer you are working on:\n";
  for (const auto& command : commands) {
    std::string out;
    // Past the limit a command would be killed at once; it is listed as one that printed nothing.
    if (!ctx.done()) {
      fs::CommandOutput result = fs::RunCommand(ctx, command);
      // Drops the command entirely, heading included, even if it also printed something useful.
      if (!result.Stderr.empty()) continue;
      out = std::move(result.Stdout);
    }
    brief += command;
    brief += ":\n";
    brief += out;
    brief += "\n";
  }
  ctx.cancel();
  return brief;
}

std::string getSystemBrief(std::chrono::milliseconds limit) {
  return systemBriefOf(SystemBriefCommands(TreeAvailable()), limit);
}

// Takes mu_ itself, so a caller must not hold it. The comparison is strict: with a reuse period of
// 60 s, a text aged exactly 60 s is stale.
bool briefCache::fresh() {
  std::lock_guard lock(mu_);
  return at_ && now_() - *at_ < reuse_;
}

std::string briefCache::get() {
  std::lock_guard gathering(gathering_);
  // Checked once gathering_ is held, so a caller that waited for another's gathering returns that
  // text.
  if (fresh()) {
    std::lock_guard lock(mu_);
    return text_;
  }
  auto start = now_();
  std::string text = gather_();
  std::lock_guard lock(mu_);
  text_ = text;
  at_ = start;
  return text;
}

void briefCache::prepare() {
  if (fresh()) return;
  try {
    std::thread([this] { (void)get(); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the brief is gathered when the turn asks for it.
  }
}

}  // namespace tolva::local

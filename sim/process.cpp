/*
 * Runs a child process, collects its two output streams and reports how it ended. RunGit fills in
 * a spec and hands it to RunProcess, which leaves judging the exit code to its caller. RunGit does
 * judge it, so its callers get either standard output or an error.
 */
#include "sim/process.h"

#include <chrono>

#include "base/context.h"
#include "fs/spawn.h"

namespace tolva::sim {

// The program's own spawner: the same pipes, signal set-up and kill rules as in tolva.
base::Result<ProcessResult> RunProcess(const ProcessSpec& spec) {
  fs::SpawnOptions opts;
  opts.dir = spec.cwd;
  opts.feedStdin = !spec.input.empty();
  opts.env = spec.env;
  auto child = fs::Child::Spawn(spec.args, opts);
  if (!child) return std::unexpected(child.error());
  // Zero or a negative timeout means no deadline. Pump and Wait share this context, so one time
  // limit covers both together.
  base::Context ctx = spec.timeoutMs > 0
                          ? base::Context::WithTimeout(base::Context::Background(), std::chrono::milliseconds(spec.timeoutMs))
                          : base::Context::Background();
  ProcessResult result;
  // Output is drained before waiting, because a child blocked on a full pipe would never exit.
  child->Pump(ctx, spec.input, [&result](fs::Pipe pipe, std::string_view chunk) {
    (pipe == fs::Pipe::Stdout ? result.out : result.err).append(chunk);
  });
  fs::ExitResult exit = child->Wait(ctx);
  result.exitCode = exit.signal != 0 ? 128 + exit.signal : exit.code;
  return result;
}

base::Result<std::string> RunGit(const std::vector<std::string>& args, const std::string& cwd,
                                 const std::string& input,
                                 std::vector<std::pair<std::string, std::string>> env) {
  ProcessSpec spec;
  spec.args = {"git"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = cwd;
  spec.input = input;
  // With the configuration files shut out, commits need an identity from here. The prompt setting
  // makes git fail instead of waiting for credentials, and LC_ALL keeps its messages untranslated.
  spec.env = {{"GIT_CONFIG_NOSYSTEM", "1"},
              {"GIT_CONFIG_GLOBAL", "/dev/null"},
              {"GIT_TERMINAL_PROMPT", "0"},
              {"GIT_AUTHOR_NAME", "Tolva Agent"},
              {"GIT_AUTHOR_EMAIL", "agent@tolva.invalid"},
              {"GIT_COMMITTER_NAME", "Tolva Agent"},
              {"GIT_COMMITTER_EMAIL", "agent@tolva.invalid"},
              {"LC_ALL", "C"}};
  spec.env.insert(spec.env.end(), env.begin(), env.end());
  auto r = RunProcess(spec);
  if (!r) return std::unexpected(r.error());
  if (r->exitCode != 0) {
    // Names just the subcommand: a failing {"commit", "-m", "x"} gives "git commit failed (exit
    // 1): " and then stderr.
    std::string what = args.empty() ? "git" : "git " + args[0];
    return base::Fail(what + " failed (exit " + std::to_string(r->exitCode) + "): " + r->err);
  }
  return std::move(r->out);
}

}  // namespace tolva::sim

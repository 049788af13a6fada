/*
 * Spawns a program, feeds its input, gathers both outputs and turns the way it ended into one
 * status number.
 */
#include "testing/process.h"

#include "base/context.h"
#include "fs/spawn.h"

namespace tolva::testing {

// The same spawner the program uses, so tests run programs exactly the way tolva does.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  fs::SpawnOptions spawn;
  spawn.dir = opts.cwd;
  spawn.feedStdin = opts.close_stdin;
  spawn.env = opts.env;
  spawn.unsetEnv = opts.unset;
  ProcessResult result;
  auto child = fs::Child::Spawn(argv, spawn);
  if (!child) {
    // The status a shell gives for a command it cannot find; the reason lands in err, where the
    // program's own complaint would be.
    result.status = 127;
    result.err = child.error().message();
    return result;
  }
  auto ctx = base::Context::WithTimeout(base::Context::Background(), opts.timeout);
  child->Pump(ctx, opts.close_stdin ? opts.input : "", [&result](fs::Pipe pipe, std::string_view chunk) {
    (pipe == fs::Pipe::Stdout ? result.out : result.err).append(chunk);
  });
  fs::ExitResult exit = child->Wait(ctx);
  result.timed_out = ctx.done();
  // A child ended by signal 9 reports 137.
  result.status = exit.signal != 0 ? 128 + exit.signal : exit.code;
  return result;
}

}  // namespace tolva::testing

/*
 * Starts a child process, feeds its input while collecting its output, and then waits for its
 * exit, so that one result carries the output, the exit status and a read failure.
 */
#include "fs/command.h"

namespace tolva::fs {

CommandOutput Run(const base::Context& ctx, const std::vector<std::string>& argv, const RunOptions& opts) {
  CommandOutput out;
  SpawnOptions spawn_opts{.dir = opts.dir,
                          .feedStdin = opts.stdinData.has_value(),
                          .stdoutTo = Output::Capture,
                          .stderrTo = opts.captureStderr ? Output::Capture : Output::Inherit,
                          .ownProcessGroup = opts.ownProcessGroup,
                          .env = opts.env};
  auto child = Child::Spawn(argv, spawn_opts);
  if (!child) {
    out.Err = child.error();
    return out;
  }
  // The pipes are drained before Wait: a child blocked on a full pipe that nobody reads would
  // never exit.
  child->Pump(ctx, opts.stdinData.value_or(""), [&](Pipe pipe, std::string_view chunk) {
    (pipe == Pipe::Stdout ? out.Stdout : out.Stderr).append(chunk);
  });
  ExitResult exit = child->Wait(ctx);
  out.Err = std::move(exit.err);
  out.ExitCode = exit.code;
  out.ReadErr = child->readError();
  return out;
}

CommandOutput RunCommand(const base::Context& ctx, std::string_view command) {
  return Run(ctx, {"/bin/sh", "-c", std::string(command)});
}

}  // namespace tolva::fs

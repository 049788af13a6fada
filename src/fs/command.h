// Running a command to its end and collecting its output: a shell command line (RunCommand)
// or a program with an argument list and no shell in between (Run).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "fs/spawn.h"

namespace tolva::fs {

// Everything a finished command produced. Output written before a failure is kept.
struct CommandOutput {
  std::string Stdout;
  std::string Stderr;
  // nullopt for exit status 0; otherwise why it failed: could not start, "exit status N" or
  // "signal: killed" (kind kExitKind for the last two).
  std::optional<base::Error> Err;
  int ExitCode = -1;  // -1 when it did not start or was killed by a signal
  // A failure to read the output pipes, which then count as ended (rare; never an exit failure).
  std::optional<base::Error> ReadErr;

  bool ok() const { return !Err.has_value(); }
};

struct RunOptions {
  std::string dir;             // working directory; empty: this process's own
  std::optional<std::string> stdinData;  // fed to standard input; otherwise /dev/null
  bool ownProcessGroup = true;  // see SpawnOptions
  bool captureStderr = true;    // otherwise it goes to this process's standard error
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
};

// Runs `argv[0]` (found on PATH) with the arguments as they are, collects both outputs and waits
// for it. When `ctx` ends first the process is killed (with its group when it leads one).
CommandOutput Run(const base::Context& ctx, const std::vector<std::string>& argv, const RunOptions& opts = {});

// Runs the command line with "/bin/sh -c" in this process's working directory and environment,
// in a process group of its own that is killed when `ctx` ends, and collects both outputs.
CommandOutput RunCommand(const base::Context& ctx, std::string_view command);

}  // namespace tolva::fs

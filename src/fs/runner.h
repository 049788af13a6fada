// The door through which screens and background tasks run programs (git above all). Code that
// takes a ProcessRunner can be tested with a fake that answers scripted calls and fails the
// test on any other.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "fs/command.h"

namespace tolva::fs {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs argv[0] (found on PATH) with the arguments as they are and waits for it; see fs::Run.
  virtual CommandOutput Run(const base::Context& ctx, const std::vector<std::string>& argv, const RunOptions& opts) = 0;
};

// Starts real processes through fs::Run. Lives for the whole process.
ProcessRunner& RealRunner();

}  // namespace tolva::fs

#pragma once

#include <cstdio>
#include <string>

#include "base/error.h"
#include "flow/request_config.h"

namespace tolva::cli {

// What start-up sets up besides the state directory, the log and the request configuration.
struct StartupNeeds {
  // The refresher of the facts about the machine and the working directory, which only the
  // interface reads; the other commands are spared its processes.
  bool local_context = false;
  // Where start-up's own notices go: standard output, or standard error when standard output
  // carries JSON.
  std::FILE* notices = stdout;
};

// Runs before every command's action: state directory, log file, then `prepare`.
base::Status StartupHook(const StartupNeeds& needs);

// Opens <cache_dir>/cli.log (truncated) and makes it the process-wide JSON log. When it cannot be
// opened, says so on `notices` and leaves the plain logger on standard error in place.
void OpenLogFile(const std::string& cache_dir, std::FILE* notices = stdout);

// Builds the request configuration and, when asked, starts the local context refresher.
base::Status prepare(bool start_local_context = true);

// The process-wide request configuration written once by `prepare`; commands copy it.
const flow::RequestConfig& ProcessRequestConfig();

}  // namespace tolva::cli

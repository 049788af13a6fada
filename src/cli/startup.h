#pragma once

#include <cstdio>
#include <string>

#include "base/error.h"
#include "flow/request_config.h"

namespace tolva::cli {

// What start-up sets up besides the state directory, the log and the request configuration.
struct StartupNeeds {
  // Where start-up's own notices go: standard output, or standard error when standard output
  // carries JSON.
  std::FILE* notices = stdout;
};

// Runs before every command's action: state directory, log file, then `prepare`.
base::Status StartupHook(const StartupNeeds& needs);

// Opens <cache_dir>/cli.log (truncated) and makes it the process-wide JSON log. When it cannot be
// opened, says so on `notices` and leaves the plain logger on standard error in place.
void OpenLogFile(const std::string& cache_dir, std::FILE* notices = stdout);

// Builds the request configuration and starts the background work every command relies on.
base::Status prepare();

// The process-wide request configuration written once by `prepare`; commands copy it.
const flow::RequestConfig& ProcessRequestConfig();

}  // namespace tolva::cli

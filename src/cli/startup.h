#pragma once

#include <string>

#include "base/error.h"
#include "flow/request_config.h"

namespace tolva::cli {

// Runs before every command's action: state directory, log file, then `prepare`.
base::Status StartupHook();

// Opens <cache_dir>/cli.log (truncated) and makes it the process-wide JSON log. When it cannot be
// opened, says so on standard output and leaves the plain logger on standard error in place.
void OpenLogFile(const std::string& cache_dir);

// Builds the request configuration and starts the background work every command relies on.
base::Status prepare();

// The process-wide request configuration written once by `prepare`; commands copy it.
const flow::RequestConfig& ProcessRequestConfig();

}  // namespace tolva::cli

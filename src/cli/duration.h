// Durations as people type them on the command line: "30m", "1h30m", "90s", "1.5h", "500ms".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::cli {

// A sequence of numbers, each with a unit (ms, s, m, h); the error names what was wrong.
base::Result<std::chrono::milliseconds> ParseDuration(std::string_view text);

// The short form of a duration: "45s", "2m30s", "1h5m".
std::string FormatDuration(std::chrono::milliseconds d);

}  // namespace tolva::cli

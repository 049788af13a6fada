// Points in time as the service writes them: RFC 3339 text, kept as UTC time points.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::flow {

using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// The error kind of a well-formed time outside the years 1678 to 2261, such as the zero time
// "0001-01-01T00:00:00Z" that services write for "never".
inline constexpr const char* kTimeOutOfRangeKind = "time.out_of_range";

// Reads "2024-05-01T12:34:56.5Z" or "2024-05-01T14:34:56+02:00" (up to nine fractional digits).
base::Result<Time> ParseRFC3339(std::string_view text);
// UTC with the fractional digits that are not zero, e.g. "2024-05-01T12:34:56.5Z".
std::string FormatRFC3339(Time t);

}  // namespace tolva::flow

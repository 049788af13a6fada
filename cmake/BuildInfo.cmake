# Run at build time (cmake -P): writes the commit and build date header when HEAD has moved,
# and leaves it untouched otherwise so nothing recompiles.
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY "${SRC}"
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
string(LENGTH "${commit}" length)
if(NOT rc EQUAL 0 OR NOT length EQUAL 40 OR NOT commit MATCHES "^[0-9a-f]+$")
  set(commit "0000000000000000000000000000000000000000")
endif()
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  string(FIND "${old}" "\"${commit}\"" at)
  if(NOT at EQUAL -1)
    return()
  endif()
endif()
string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE "${OUT}" "// Generated at build time by cmake/BuildInfo.cmake; do not edit.
#pragma once

namespace tolva::base::build {
inline constexpr const char* kCommit = \"${commit}\";
inline constexpr const char* kBuildDate = \"${date}\";
}  // namespace tolva::base::build
")

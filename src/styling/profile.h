// Colour profile detection: how many colours the output can show, from the environment and
// whether the output is a terminal.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "styling/color.h"

namespace tolva::styling {

// Looks up an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// NO_COLOR (set and not empty), TERM=dumb or empty, or an output that is not a terminal show no
// colour; COLORTERM=truecolor/24bit and the known true-colour terminals show 24-bit colour;
// a TERM naming 256 colours (or COLORTERM set otherwise) shows 256; any other TERM shows 16.
Profile DetectProfile(const EnvLookup& env, bool isTerminal);
// The same for a file descriptor, reading the process environment.
Profile DetectProfile(int fd);

// The profile `Style::Render` uses by default: detected from standard output on first use
// unless set before.
Profile DefaultProfile();
void SetDefaultProfile(Profile profile);

}  // namespace tolva::styling

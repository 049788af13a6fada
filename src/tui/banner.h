// The welcome banner printed above the interface at start and after every resize.
#pragma once

#include <string>

#include "theme/theme.h"

namespace tolva::tui {

// The product name in six lines of shadowed block letters.
extern const char* const kTolvaLogo;

// Logo, welcome line, version, the question, and a warning when git was not found.
std::string genWelcomeBanner(const std::string& version, bool gitAvailable, const theme::Theme& theme, int width);

}  // namespace tolva::tui

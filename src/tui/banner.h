// The welcome banner printed above the interface at start and after every resize.
#pragma once

#include <string>

namespace tolva::tui {

// The product name in six lines of shadowed block letters.
extern const char* const kTolvaLogo;

// Logo, welcome line, version, the question, and a warning when git was not found.
std::string genWelcomeBanner();
// The same for explicit inputs (the banner reads them from the shared state and the refresher).
std::string genWelcomeBanner(const std::string& version, bool gitAvailable, int width);

}  // namespace tolva::tui

// Opening a URL in the user's browser.
#pragma once

#include <string_view>

#include "base/error.h"

namespace tolva::fs {

// Runs the first of xdg-open, x-www-browser and www-browser found on PATH with `url` as its only
// argument and waits for it to exit. What the opener prints on standard output is discarded so
// it does not garble the screen; its standard error is left alone. Fails with the opener's exit
// failure, or when none of the three is found.
base::Status OpenBrowser(std::string_view url);

}  // namespace tolva::fs

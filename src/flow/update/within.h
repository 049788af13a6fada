// Work that must end by a deadline even when it never returns by itself: a parser stuck on
// hostile input cannot be interrupted from outside, but the process it runs in can be.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::flow::update {

// Runs `work` in a child process and returns the bytes it produced. Past `limit` the child is
// killed and reaped before the error returns, so nothing of the work outlives the call; a child
// that ends without returning (a crash) is an error too. `what` names the work in the errors.
// The child is forked, so the call is refused while the process has more than one thread.
base::Result<std::string> RunWithin(std::chrono::milliseconds limit, std::string_view what,
                                    const std::function<std::string()>& work);

}  // namespace tolva::flow::update

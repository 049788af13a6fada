// The session ids this program accepts wherever it makes a path, a command or a hint out of one:
// the service's ids are made of letters and digits, and an id outside this plain form could name
// another folder, or turn a printed command into a different one when copied into a shell.
#pragma once

#include <string_view>

#include "base/error.h"

namespace tolva::dottolva {

// Letters, digits, ".", "_" and "-", not starting with "-" and not only dots; otherwise an error
// that shows the id (quoted, escapes spelled out) and says what an id looks like.
base::Status CheckSessionId(std::string_view id);

}  // namespace tolva::dottolva

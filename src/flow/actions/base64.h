// Decoding standard Base64 with padding, strictly, with the position of the first bad byte.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::flow::actions {

// Line breaks (CR, LF) are skipped. A byte outside the alphabet, missing or misplaced padding,
// or data after the padding fails with "illegal base64 data at input byte N".
base::Result<std::string> DecodeBase64(std::string_view text);

}  // namespace tolva::flow::actions

// YAML text as a JSON tree, so that answers in YAML decode through the same record readers.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"

namespace tolva::flow {

// Mappings become objects, sequences arrays. Plain scalars are typed as YAML 1.2 reads them
// (null, true/false, integers, floats, else text); quoted scalars stay text. An empty document
// is null. The error carries the YAML parser's message. Aliases are refused (CheckNoAliases).
base::Result<nlohmann::json> ParseYAML(std::string_view text);

// Fails when `text` uses an anchor or an alias (or is not YAML). A few hundred bytes of nested
// aliases expand to gigabytes in any reader that follows them; the documents this program
// reads from the network never need them.
base::Status CheckNoAliases(std::string_view text);

}  // namespace tolva::flow

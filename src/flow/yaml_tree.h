// YAML text as a JSON tree, so that answers in YAML decode through the same record readers.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"

namespace tolva::flow {

// Mappings become objects, sequences arrays. Plain scalars are typed as YAML 1.2 reads them
// (null, true/false, integers, floats, else text); quoted scalars stay text. An empty document
// is null. The error carries the YAML parser's message. Only what CheckPlainYAML accepts is read.
base::Result<nlohmann::json> ParseYAML(std::string_view text);

// Fails unless `text` is at most one YAML document without anchors or aliases. A few hundred
// bytes of nested aliases expand to gigabytes in any reader that follows them, and the
// documents this program reads from the network never need them. Past the end of a document
// the parser can keep reporting empty documents at the same place without reading further
// (six bytes such as `{},"x"` do it), so a second document is an error rather than a loop.
base::Status CheckPlainYAML(std::string_view text);

}  // namespace tolva::flow

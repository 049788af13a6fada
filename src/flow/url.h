// URL helpers of the request machinery.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::flow {

using QueryParams = std::map<std::string, std::string>;

// Checks that `url` is an absolute URL; the error reads `parse "<url>": <reason>`.
base::Status CheckURL(std::string_view url);

// `url` with `params` added to the query it already has (adding, not replacing). The query is
// rewritten in form encoding with keys in ascending byte order: a=1&b=2.
base::Result<std::string> AddQuery(std::string_view url, const QueryParams& params);

// Form encoding of one key or value: unreserved characters stay, a space becomes "+",
// everything else is %XX.
std::string QueryEscape(std::string_view text);

// `text` percent-encoded so that it stays one path segment: only unreserved characters stay,
// and a segment of dots is encoded too so that it cannot climb the path.
std::string PathSegment(std::string_view text);

}  // namespace tolva::flow

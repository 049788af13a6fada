/*
 * Supplies the non-template helpers of the codec: key matching that folds only ASCII letters, and
 * the steps between JSON text and trees.
 */
#include "flow/wire_codec.h"

namespace tolva::flow {

bool wire::KeyEquals(std::string_view wire_key, std::string_view key) {
  if (wire_key.size() != key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char a = wire_key[i], b = key[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Turns the parser's exceptions into an error result, so malformed text does not throw at the
// caller.
base::Result<nlohmann::json> ParseJSON(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(e.what());
  }
}

std::string DumpJSON(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tolva::flow

#include "flow/yaml_tree.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cstdlib>

namespace tolva::flow {
namespace {

nlohmann::json PlainScalar(const std::string& s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  int64_t i = 0;
  std::string_view digits = s;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
      ec == std::errc() && end == digits.data() + digits.size()) {
    return i;
  }
  double d = 0;
  if (auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
      ec == std::errc() && end == digits.data() + digits.size() && s.find_first_of("0123456789") != std::string::npos) {
    return d;
  }
  return s;
}

nlohmann::json Convert(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Map: {
      nlohmann::json obj = nlohmann::json::object();
      for (const auto& kv : node) obj[kv.first.Scalar()] = Convert(kv.second);
      return obj;
    }
    case YAML::NodeType::Sequence: {
      nlohmann::json arr = nlohmann::json::array();
      for (const auto& item : node) arr.push_back(Convert(item));
      return arr;
    }
    case YAML::NodeType::Scalar:
      // A quoted scalar carries the tag "!", a plain one "?".
      return node.Tag() == "!" ? nlohmann::json(node.Scalar()) : PlainScalar(node.Scalar());
    default:
      return nullptr;
  }
}

}  // namespace

base::Result<nlohmann::json> ParseYAML(std::string_view text) {
  try {
    return Convert(YAML::Load(std::string(text)));
  } catch (const YAML::Exception& e) {
    return base::Fail(e.what());
  }
}

}  // namespace tolva::flow

// A key-value store of settings addressed by dot-separated keys that match without regard to
// letter case ("Request_Config.FETCH_limit" is "request_config.fetch_limit"). Three layers, each
// overriding the one before: registered defaults, values read from a file, values set at run
// time. Keys the program does not know are kept, so writing the store back loses nothing.
#pragma once

#include <yaml-cpp/yaml.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::dottolva {

class Store {
 public:
  void SetDefault(std::string_view key, const YAML::Node& value);
  void Set(std::string_view key, const YAML::Node& value);
  // Text values are kept as text even when they look like numbers or booleans.
  void SetDefault(std::string_view key, std::string_view value);
  void Set(std::string_view key, std::string_view value);

  // Replaces the file layer with the contents of `root`, which must be a mapping (or empty).
  // Nested mappings become dotted keys.
  base::Status SetFileValues(const YAML::Node& root);

  // A copy of the value of `key`: a leaf, or a mapping assembled from the keys below it; nullopt
  // when the store knows nothing under that key.
  std::optional<YAML::Node> Get(std::string_view key) const;
  // The text of a scalar value, "" when it is missing or not a scalar.
  std::string GetString(std::string_view key) const;
  // A true/false value (YAML's spellings: true, false, yes, no, on, off); none when it is
  // missing or not one.
  std::optional<bool> GetBool(std::string_view key) const;

  // Every key the store knows and its winning value, by full lower-case dotted key. The values
  // share the store's nodes: read them, never assign to them.
  std::map<std::string, YAML::Node> AllSettings() const;
  // AllSettings as YAML: nested mappings, keys in alphabetical order at every level, four
  // spaces of indentation per level.
  std::string ToYAML() const;

  // The path of the file the file layer came from; "" when none was found.
  const std::string& ConfigFileUsed() const { return file_path_; }
  void SetConfigFileUsed(std::string path) { file_path_ = std::move(path); }

  // The canonical form of a key: lower case, empty parts dropped.
  static std::string NormalizeKey(std::string_view key);

 private:
  using Layer = std::map<std::string, YAML::Node>;
  static void put(Layer& layer, std::string_view key, const YAML::Node& value);

  Layer defaults_, file_, overrides_;
  std::string file_path_;
};

}  // namespace tolva::dottolva

// Writing the configuration file's YAML text.
#pragma once

#include <yaml-cpp/yaml.h>

#include <map>
#include <string>

namespace tolva::dottolva {

// Nested block mappings built from lower-case dotted keys: one level per key part, keys in
// alphabetical order at every level, four spaces of indentation per level. Scalars are written
// plain when that reads back as the same value, double-quoted otherwise; other leaf values
// (sequences, empty mappings) are written in flow style on one line.
std::string WriteNestedYAML(const std::map<std::string, YAML::Node>& flat);

}  // namespace tolva::dottolva

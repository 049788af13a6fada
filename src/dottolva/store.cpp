#include "dottolva/store.h"

#include <cctype>
#include <vector>

#include "dottolva/yaml_writer.h"

namespace tolva::dottolva {

namespace {

YAML::Node TextNode(std::string_view value) {
  YAML::Node node{std::string(value)};
  node.SetTag("!");  // the non-specific tag of quoted scalars: always text
  return node;
}

// yaml-cpp's Node assignment rebinds the shared node behind the left side, which would change
// the value in another layer too; values are therefore only ever cloned into place.
void Put(std::map<std::string, YAML::Node>& layer, const std::string& key, const YAML::Node& value) {
  layer.erase(key);
  layer.emplace(key, YAML::Clone(value));
}

bool Below(const std::string& key, const std::string& prefix) {
  return key.size() > prefix.size() && key.starts_with(prefix) && key[prefix.size()] == '.';
}

// Puts a value where keys above or below it may already be: those go, so the layer stays one
// tree. A mapping can name a key twice, or in two letter cases, or once nested and once dotted;
// the later one wins, as a later Set does.
void PutInTree(std::map<std::string, YAML::Node>& layer, const std::string& key, const YAML::Node& value) {
  for (auto it = layer.begin(); it != layer.end();) {
    it = Below(it->first, key) || Below(key, it->first) ? layer.erase(it) : std::next(it);
  }
  Put(layer, key, value);
}

void Flatten(const YAML::Node& node, const std::string& prefix, std::map<std::string, YAML::Node>& out) {
  if (node.IsMap() && node.size() > 0) {
    for (const auto& kv : node) {
      if (!kv.first.IsScalar()) continue;  // complex keys cannot be addressed by a dotted key
      std::string key = Store::NormalizeKey(kv.first.Scalar());
      if (key.empty()) continue;
      Flatten(kv.second, prefix.empty() ? key : prefix + "." + key, out);
    }
    return;
  }
  if (!prefix.empty()) PutInTree(out, prefix, node);
}

}  // namespace

std::string Store::NormalizeKey(std::string_view key) {
  std::string out;
  size_t i = 0;
  while (i <= key.size()) {
    size_t j = key.find('.', i);
    if (j == std::string_view::npos) j = key.size();
    if (j > i) {
      if (!out.empty()) out += '.';
      for (char c : key.substr(i, j - i)) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    i = j + 1;
  }
  return out;
}

void Store::put(Layer& layer, std::string_view key, const YAML::Node& value) {
  std::string k = NormalizeKey(key);
  if (k.empty()) return;
  Layer flat;
  Flatten(value, k, flat);
  if (flat.empty()) Put(flat, k, YAML::Node(YAML::NodeType::Map));  // an empty mapping is a value too
  for (auto it = layer.begin(); it != layer.end();) {
    it = Below(it->first, k) || Below(k, it->first) || it->first == k ? layer.erase(it) : std::next(it);
  }
  for (auto& [fk, fv] : flat) Put(layer, fk, fv);
}

void Store::SetDefault(std::string_view key, const YAML::Node& value) { put(defaults_, key, value); }
void Store::Set(std::string_view key, const YAML::Node& value) { put(overrides_, key, value); }
void Store::SetDefault(std::string_view key, std::string_view value) { put(defaults_, key, TextNode(value)); }
void Store::Set(std::string_view key, std::string_view value) { put(overrides_, key, TextNode(value)); }

base::Status Store::SetFileValues(const YAML::Node& root) {
  if (root.IsDefined() && !root.IsNull() && !root.IsMap()) {
    return base::Fail("the configuration is not a mapping of keys to values");
  }
  Layer flat;
  if (root.IsMap()) Flatten(root, "", flat);
  file_ = std::move(flat);
  return {};
}

std::map<std::string, YAML::Node> Store::AllSettings() const {
  Layer merged;
  for (const Layer* layer : {&defaults_, &file_, &overrides_}) {
    for (const auto& [key, value] : *layer) {
      // A key set in a higher layer hides whatever a lower layer has above or below it, so the
      // keys always form one consistent tree.
      for (auto it = merged.begin(); it != merged.end();) {
        it = Below(it->first, key) || Below(key, it->first) ? merged.erase(it) : std::next(it);
      }
      merged.erase(key);
      merged.emplace(key, value);  // shares the layer's node; AllSettings' callers only read
    }
  }
  return merged;
}

std::optional<YAML::Node> Store::Get(std::string_view key) const {
  std::string k = NormalizeKey(key);
  auto all = AllSettings();
  if (auto it = all.find(k); it != all.end()) return YAML::Clone(it->second);
  YAML::Node sub(YAML::NodeType::Map);
  bool any = false;
  for (const auto& [full, value] : all) {
    if (!Below(full, k)) continue;
    any = true;
    std::string rest = full.substr(k.size() + 1);
    YAML::Node at = sub;
    size_t i = 0;
    for (size_t dot; (dot = rest.find('.', i)) != std::string::npos; i = dot + 1) {
      at.reset(at[rest.substr(i, dot - i)]);
    }
    at[rest.substr(i)] = YAML::Clone(value);
  }
  if (!any) return std::nullopt;
  return sub;
}

std::string Store::GetString(std::string_view key) const {
  auto v = Get(key);
  return v && v->IsScalar() ? v->Scalar() : std::string();
}

std::optional<bool> Store::GetBool(std::string_view key) const {
  auto v = Get(key);
  bool value = false;
  if (!v || !v->IsScalar() || !YAML::convert<bool>::decode(*v, value)) return std::nullopt;
  return value;
}

std::string Store::ToYAML() const { return WriteNestedYAML(AllSettings()); }

}  // namespace tolva::dottolva

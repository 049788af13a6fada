/*
 * Turns flat dotted keys into indented YAML text. The keys are split at their dots into a tree,
 * which is then printed depth first, with keys and scalars checked to choose between plain text
 * and double quotes. A scalar's tag separates text from typed values, so the text "50" and the
 * number 50 are written differently.
 */
#include "dottolva/yaml_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace tolva::dottolva {

namespace {

// A set `value` makes this a leaf whose children are not written, so the incoming keys must not
// hold both "a" and "a.b".
struct Tree {
  std::optional<YAML::Node> value;
  std::map<std::string, Tree> children;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// True when a plain scalar with this text would be read back as something other than text.
bool LooksTyped(std::string_view s) {
  static constexpr std::array<std::string_view, 14> kWords = {
      "", "~", "null", "true", "false", "yes", "no", "on", "off", "y", "n", ".inf", "-.inf", ".nan"};
  std::string low = Lower(s);
  if (std::find(kWords.begin(), kWords.end(), low) != kWords.end() || low == "+.inf") return true;
  if (low.starts_with("0o") || low.starts_with("0b")) return true;
  char* end = nullptr;
  // It is a number only if strtod consumes the whole text: "1e3" is one, while "1.2.3" stops early
  // and stays text.
  std::strtod(low.c_str(), &end);
  return end != low.c_str() && *end == '\0';
}

// True when the text can be written as a plain scalar in a block mapping without changing it.
bool SafePlain(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  if (std::string_view("?:,[]{}#&*!|>'\"%@`").find(s.front()) != std::string_view::npos) return false;
  if (s.front() == '-' && (s.size() == 1 || s[1] == ' ')) return false;
  if (s.starts_with("---") || s.starts_with("...")) return false;
  // Only the pairs matter: "a:b" and "a#b" stay plain, but "a: b" would read as a mapping and "a
  // #b" would lose its end to a comment.
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
  // The cast lets UTF-8 bytes through; where char is signed they would be negative and count as
  // control characters.
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string DoubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string TextScalar(std::string_view s) { return SafePlain(s) && !LooksTyped(s) ? std::string(s) : DoubleQuoted(s); }

std::string ValueText(const YAML::Node& node) {
  if (!node.IsDefined() || node.IsNull()) return "null";
  if (node.IsScalar()) {
    const std::string& tag = node.Tag();
    const std::string& text = node.Scalar();
    // "?" and "" are plain scalars and typed values: written plain they read back the same.
    bool plain_typed = tag.empty() || tag == "?";
    // LooksTyped is not asked here, since quoting would turn a number into text: YAML::Node(50)
    // has an empty tag and stays 50.
    if (plain_typed) return SafePlain(text) ? text : DoubleQuoted(text);
    return TextScalar(text);
  }
  YAML::Emitter flow;
  flow.SetSeqFormat(YAML::Flow);
  flow.SetMapFormat(YAML::Flow);
  flow << node;
  return flow.c_str();
}

void Write(const Tree& tree, int depth, std::string& out) {
  std::string indent(static_cast<size_t>(depth) * 4, ' ');
  for (const auto& [key, child] : tree.children) {
    out += indent + TextScalar(key) + ":";
    if (child.value) {
      out += " " + ValueText(*child.value) + "\n";
    } else {
      out += "\n";
      Write(child, depth + 1, out);
    }
  }
}

}  // namespace

std::string WriteNestedYAML(const std::map<std::string, YAML::Node>& flat) {
  Tree root;
  for (const auto& [key, value] : flat) {
    Tree* at = &root;
    size_t i = 0;
    for (size_t dot; (dot = key.find('.', i)) != std::string::npos; i = dot + 1) {
      at = &at->children[key.substr(i, dot - i)];
    }
    // For "a.b.c" the loop has made a and b, and c takes the value here. The node is shared with
    // `flat`, so it is only read.
    at->children[key.substr(i)].value = value;
  }
  // Empty output would parse as null instead of a mapping.
  if (root.children.empty()) return "{}\n";
  std::string out;
  Write(root, 0, out);
  return out;
}

}  // namespace tolva::dottolva

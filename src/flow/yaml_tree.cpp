/*
 * Turns YAML text into a JSON tree in two passes over the same text. CheckPlainYAML first streams
 * the parser's events through AliasRefuser, which throws Refused at an anchor or alias; once that
 * check succeeds, ParseYAML builds the node tree and lets Convert walk it. The order matters,
 * since building the tree is the step that follows aliases. Refusals and parser exceptions both
 * end as error results.
 */
#include "flow/yaml_tree.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <yaml-cpp/eventhandler.h>

#include <charconv>
#include <cstdlib>
#include <sstream>

namespace tolva::flow {
namespace {

// Tries null, boolean, integer, float, then text, with a number required to use up the whole
// scalar: "+12" gives 12, "1.5" a float, "1.2.3" text. An integer too big for int64_t falls
// through to the float step.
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
  // from_chars also accepts words such as "inf" and "nan"; the digit test keeps them as text.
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
      // Scalar keys are taken as text whatever they look like, so 1 becomes "1"; of repeated keys
      // the last value stays.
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

// Not derived from YAML::Exception, so a refusal reaches its own handler; `why` points at a
// literal and is not owned.
struct Refused {
  YAML::Mark mark;
  const char* why;
};

// Walks one document's events without building anything and stops at the first anchor or alias.
class AliasRefuser final : public YAML::EventHandler {
 public:
  // Overwritten per document, so after a second one it marks where that began.
  void OnDocumentStart(const YAML::Mark& mark) override { start_ = mark; }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { check(mark, anchor); }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { throw Refused{mark, kAliases}; }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string&) override {
    check(mark, anchor);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    check(mark, anchor);
  }
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
    check(mark, anchor);
  }
  void OnMapEnd() override {}
  void OnAnchor(const YAML::Mark& mark, const std::string&) override { throw Refused{mark, kAliases}; }

  // Where the last document began.
  const YAML::Mark& start() const { return start_; }

 private:
  static constexpr const char* kAliases = "anchors and aliases are not accepted";

  static void check(const YAML::Mark& mark, YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) throw Refused{mark, kAliases};
  }

  YAML::Mark start_;
};

}  // namespace

base::Status CheckPlainYAML(std::string_view text) {
  try {
    // Declared before the parser, which reads from it by reference.
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    AliasRefuser refuser;
    // No loop over documents: after text that ends one document early, the parser hands out
    // an empty document at the same place on every call, however often it is asked.
    if (parser.HandleNextDocument(refuser) && parser.HandleNextDocument(refuser)) {
      throw Refused{refuser.start(), "more than one document"};
    }
    return {};
  } catch (const Refused& refused) {
    return base::Fail(
        fmt::format("yaml: {} (line {}, column {})", refused.why, refused.mark.line + 1, refused.mark.column + 1));
  } catch (const YAML::Exception& e) {
    return base::Fail(e.what());
  }
}

base::Result<nlohmann::json> ParseYAML(std::string_view text) {
  if (auto st = CheckPlainYAML(text); !st) return std::unexpected(st.error());
  try {
    return Convert(YAML::Load(std::string(text)));
  } catch (const YAML::Exception& e) {
    return base::Fail(e.what());
  }
}

}  // namespace tolva::flow

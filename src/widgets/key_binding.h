// Key bindings: the keys that trigger one action of a widget, with the short help text shown for
// them. A binding can be switched off or have its keys removed, so a parent can take a key for
// itself (a list inside a palette gives up "q" and "esc").
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "styling/style.h"
#include "term/key.h"

namespace tolva::widgets {

class KeyBinding {
 public:
  KeyBinding() = default;
  // Keys are named as KeyMsg::String() names them: "ctrl+c", "alt+enter", "pgdown", "j".
  KeyBinding(std::vector<std::string> keys, std::string helpKey = {}, std::string helpDesc = {});

  bool Matches(const term::KeyMsg& key) const;
  bool Enabled() const { return enabled_ && !keys_.empty(); }
  void SetEnabled(bool on) { enabled_ = on; }
  // Removes every key: the binding never matches again until SetKeys.
  void Unbind() { keys_.clear(); }
  void SetKeys(std::vector<std::string> keys) { keys_ = std::move(keys); }
  void SetHelp(std::string helpKey, std::string helpDesc) {
    helpKey_ = std::move(helpKey);
    helpDesc_ = std::move(helpDesc);
  }
  const std::vector<std::string>& Keys() const { return keys_; }
  const std::string& HelpKey() const { return helpKey_; }
  const std::string& HelpDesc() const { return helpDesc_; }

 private:
  std::vector<std::string> keys_;
  std::string helpKey_, helpDesc_;
  bool enabled_ = true;
};

// "↑/k up • ↓/j down": the help texts of the enabled bindings that have one, in order.
std::string ShortHelp(const std::vector<const KeyBinding*>& bindings);

// One entry of a help line: a binding, or two that mirror each other under one description
// ("h/l: switch panel", "shift+h/l: h-scroll"). A disabled binding is left out of its entry,
// and an entry with no enabled binding is left out of the line.
struct HelpEntry {
  std::vector<const KeyBinding*> bindings;
  std::string desc;  // empty: the first binding's own description
};

// "esc: back | h/l: switch panel": the entries' keys (their help keys, a shared "shift+" said
// once) and descriptions.
std::string HelpLineText(const std::vector<HelpEntry>& entries, std::string_view keySep = ": ",
                         std::string_view sep = " | ");

// Every key of a binding as the full help shows it: "↑/k", "pgdn/f/space", "shift+←/H".
std::string KeysHelp(const KeyBinding& binding);

// A column of the full help: bindings that belong together.
using HelpGroup = std::vector<const KeyBinding*>;

struct FullHelpStyles {
  styling::Style Key;
  styling::Style Desc;
};

// The full help: one "keys  description" row per enabled binding, a column per group, as many
// columns side by side as `width` cells hold and the rest in further bands below (after an empty
// line), so that nothing is lost to a narrow window. A line wider than `width` (a single column
// that does not fit) is cut with "…"; nothing is wrapped.
std::vector<std::string> FullHelp(const std::vector<HelpGroup>& groups, int width, const FullHelpStyles& styles = {});

}  // namespace tolva::widgets

// Key bindings: the keys that trigger one action of a widget, with the short help text shown for
// them. A binding can be switched off or have its keys removed, so a parent can take a key for
// itself (a list inside a palette gives up "q" and "esc").
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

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

}  // namespace tolva::widgets

#include "widgets/key_binding.h"

#include <algorithm>

namespace tolva::widgets {

KeyBinding::KeyBinding(std::vector<std::string> keys, std::string helpKey, std::string helpDesc)
    : keys_(std::move(keys)), helpKey_(std::move(helpKey)), helpDesc_(std::move(helpDesc)) {}

bool KeyBinding::Matches(const term::KeyMsg& key) const {
  if (!Enabled()) return false;
  return std::ranges::any_of(keys_, [&](const std::string& name) { return key.Is(name); });
}

std::string ShortHelp(const std::vector<const KeyBinding*>& bindings) {
  std::string out;
  for (const KeyBinding* b : bindings) {
    if (!b->Enabled() || b->HelpKey().empty()) continue;
    if (!out.empty()) out += " • ";
    out += b->HelpKey() + " " + b->HelpDesc();
  }
  return out;
}

}  // namespace tolva::widgets

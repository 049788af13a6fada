#include "widgets/key_binding.h"

#include <algorithm>

namespace tolva::widgets {

KeyBinding::KeyBinding(std::vector<std::string> keys, std::string helpKey, std::string helpDesc)
    : keys_(std::move(keys)), helpKey_(std::move(helpKey)), helpDesc_(std::move(helpDesc)) {}

bool KeyBinding::Matches(const term::KeyMsg& key) const {
  if (!Enabled() || key.Paste) return false;
  std::string name = key.String();
  return std::ranges::find(keys_, name) != keys_.end();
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

#include "tui/shared.h"

namespace tolva::tui {
namespace {

SharedAttr* g_attr = nullptr;
bool g_hybrid = false;

}  // namespace

SharedAttr& TheSharedAttr() {
  static SharedAttr fallback;  // for screens built before InitialModel (tests of one widget)
  return g_attr ? *g_attr : fallback;
}

void SetSharedAttr(SharedAttr& attr) { g_attr = &attr; }
void ClearSharedAttr() { g_attr = nullptr; }
bool HybridMode() { return g_hybrid; }
void SetHybridMode(bool hybrid) { g_hybrid = hybrid; }

widgets::TextArea NewPromptArea(std::string placeholder, int height, const theme::Theme& theme) {
  widgets::TextArea area;
  area.Prompt = "";
  area.Placeholder = std::move(placeholder);
  area.CharLimit = 0;
  area.SetHeight(height);
  area.SetWidth(100);
  area.ShowLineNumbers = false;
  area.KeyMap.InsertNewline.SetEnabled(false);
  area.FocusedStyle.Base = theme.TextAreaBorderStyle;
  area.BlurredStyle.Base = theme.TextAreaBorderStyle;
  return area;
}

}  // namespace tolva::tui

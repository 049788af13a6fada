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

}  // namespace tolva::tui

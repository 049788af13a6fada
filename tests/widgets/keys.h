// Helpers to drive widgets with keys in tests.
#pragma once

#include <string>
#include <string_view>

#include "styling/profile.h"
#include "term/key.h"
#include "term/msg.h"

namespace tolva::widgets::testing {

inline term::Msg Key(std::string name, bool alt = false) { return term::NamedKey(std::move(name), alt); }
inline term::Msg Rune(std::string text) { return term::RuneKey(std::move(text)); }

// Sends every character of `text` as a typed key.
template <typename Widget>
void Type(Widget& w, std::string_view text) {
  for (char c : text) w.Update(Rune(std::string(1, c)));
}

// Screens are compared as plain text: no colour escapes.
inline void PlainScreens() { styling::SetDefaultProfile(styling::Profile::Ascii); }

}  // namespace tolva::widgets::testing

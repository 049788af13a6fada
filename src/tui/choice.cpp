/*
 * Turns key presses into cursor moves and finally into one answer. Update changes the cursor in
 * place and returns a command only for a final key; running that command yields an
 * optionChosenMsg.
 */
#include "tui/choice.h"

#include "fs/text.h"
#include "term/key.h"
#include "theme/render.h"

namespace tolva::tui {
namespace {

term::Cmd Answer(eChoice c) {
  return [c] { return term::Msg(optionChosenMsg{c}); };
}

}  // namespace

eChoice ChoiceOf(const std::string& option) {
  std::string lower = fs::ToLowerUnicode(option);
  if (lower == "no") return choiceNo;
  if (lower == "yes") return choiceYes;
  if (lower == "show me the diff") return choiceShowDiff;
  return choiceNone;
}

term::Cmd choiceView::Update(const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) return nullptr;
  if (key->Is("ctrl+c") || key->Is("ctrl+d") || key->Is("esc")) return Answer(choiceNone);
  if (key->Is("k") || key->Is("up")) {
    if (cursor > 0) --cursor;
  } else if (key->Is("j") || key->Is("down")) {
    // The cast matters for an empty list: size() − 1 would wrap to a huge unsigned value, while
    // here the bound is −1 and the cursor stays.
    if (cursor < static_cast<int>(options.size()) - 1) ++cursor;
  } else if (key->Is("enter")) {
    // The cursor is a public field and the list may be empty, so the index is checked before use.
    if (cursor >= 0 && cursor < static_cast<int>(options.size())) return Answer(ChoiceOf(options[cursor]));
    return Answer(choiceNone);
  }
  return nullptr;
}

std::string choiceView::View(const SharedAttr& attr) const {
  std::string s = question + "\n";
  for (size_t i = 0; i < options.size(); ++i) {
    s += (static_cast<int>(i) == cursor ? ">" : " ");
    s += " " + options[i] + "\n";
  }
  s += theme::RenderHelp("\n↑/↓: up/down | enter to select", attr.Theme, attr.Width);
  return attr.Theme.ChoiceBoxStyle.Render(s);
}

}  // namespace tolva::tui

// The choice box: a question over a vertical list of options with a cursor; enter answers.
#pragma once

#include <string>
#include <vector>

#include "term/commands.h"
#include "tui/shared.h"

namespace tolva::tui {

enum eChoice { choiceNone = 0, choiceYes = 1, choiceNo = 2, choiceShowDiff = 3 };

struct optionChosenMsg {
  eChoice choice = choiceNone;
};

class choiceView {
 public:
  choiceView() = default;
  choiceView(std::string question, std::vector<std::string> options, int cursor = 0)
      : cursor(cursor), question(std::move(question)), options(std::move(options)) {}

  term::Cmd Init() { return nullptr; }
  // Keys only: up/k and down/j move, enter answers with the option under the cursor, esc,
  // ctrl+c and ctrl+d answer choiceNone.
  term::Cmd Update(const term::Msg& msg);
  std::string View(const SharedAttr& attr) const;

  int cursor = 0;
  std::string question;
  std::vector<std::string> options;
};

// What an option's text means as an answer: "yes", "no", "show me the diff" in any case.
eChoice ChoiceOf(const std::string& option);

}  // namespace tolva::tui

// Model: what a program runs. Init starts it, Update changes it in answer to a message and may
// ask for a command, View draws it. All three run on the program's loop thread only.
#pragma once

#include <string>

#include "term/commands.h"

namespace tolva::term {

class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() = 0;
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() const = 0;
};

}  // namespace tolva::term

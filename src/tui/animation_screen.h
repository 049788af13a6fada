// The animation screen: "/tolva" and a table-mode sign-in play the animation full screen until
// a key is pressed; the key restarts the program.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "term/commands.h"
#include "tui/shared.h"
#include "tui/tolva_frames.h"

namespace tolva::tui {

class tolvaAnimation {
 public:
  explicit tolvaAnimation(SharedAttr& attr) : attr_(&attr) {}

  // The first message of an animation opens the screen, later ones are its clock; any key ends
  // it and asks for the restart.
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

  bool playing() const { return playing_; }
  // The frame on screen, counted from the first.
  size_t frame() const { return frame_; }

 private:
  term::Cmd nextFrame() const;

  SharedAttr* attr_;
  bool playing_ = false;
  size_t frame_ = 0;
  std::shared_ptr<tolvaFrameList> frames_;
  base::Context stopCollector_;  // the collector's; a context that never ends while none runs
};

}  // namespace tolva::tui

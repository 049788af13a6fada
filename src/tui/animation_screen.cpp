#include "tui/animation_screen.h"

#include "styling/ansi.h"
#include "styling/join.h"
#include "term/key.h"

namespace tolva::tui {
namespace {

constexpr const char* kPressAnyKey = " Press any key to continue";

}  // namespace

term::Cmd tolvaAnimation::Update(const term::Msg& msg) {
  if (msg.is<term::KeyMsg>()) {
    if (!playing_) return nullptr;
    playing_ = false;
    stopCollector_.cancel();
    stopCollector_ = {};
    frames_.reset();
    return term::Sequence(term::ExitAltScreen(), Yield<restartTolvaMsg>());
  }
  const auto* frames = msg.as<renderTolvaFramesMsg>();
  if (!frames) return nullptr;
  if (frames->firstTime) {
    if (playing_) {
      // One animation at a time: the later one's collector is not needed.
      frames->collector.cancel();
      return nullptr;
    }
    playing_ = true;
    frames_ = frames->frames;
    frame_ = 0;
    stopCollector_ = frames->collector;
    return term::Sequence(term::EnterAltScreen(), nextFrame());
  }
  // A clock message of an animation that has ended, or of an earlier one.
  if (!playing_ || frames->frames != frames_) return nullptr;
  ++frame_;
  if (frame_ >= frames_->Size()) frame_ = 0;
  return nextFrame();
}

// The next clock message waits in the program's timers until its frame is due, so the
// animation costs one update per frame and nothing in between.
term::Cmd tolvaAnimation::nextFrame() const {
  std::shared_ptr<tolvaFrameList> frames = frames_;
  return term::Tick(kTolvaFrameInterval, [frames](std::chrono::system_clock::time_point now) {
    return term::Msg(renderTolvaFramesMsg{frames, false, now, {}});
  });
}

std::string tolvaAnimation::View() const {
  size_t n = frames_ ? frames_->Size() : 0;
  if (n == 0) return kPressAnyKey;
  std::optional<std::string> frame = frames_->At(frame_ < n ? frame_ : 0);
  // The frames come from the network: none of their escape sequences (screen clearing, cursor
  // moves, colours that would stop at the first line) reach the terminal; the style colours them.
  std::string drawn = attr_->Theme.TolvaLogoStyle.Render(styling::StripTerminalControls(frame.value_or("")));
  return styling::JoinVertical(styling::Left, drawn, kPressAnyKey);
}

}  // namespace tolva::tui

/*
 * Runs an animation as a chain of tick messages. Tick starts the chain; Update accepts a tick
 * whose id and tag match, moves to the next frame, raises the tag and returns a delayed command
 * for the next tick. If Tick is called twice, the first message to arrive makes the other stale,
 * so the speed does not double.
 */
#include "widgets/spinner.h"

#include <atomic>

namespace tolva::widgets {
namespace {

int NextSpinnerID() {
  // Counting starts at 1, so a default SpinnerTickMsg, with ID 0, matches no spinner.
  static std::atomic<int> last{0};
  return ++last;
}

}  // namespace

SpinnerFrames LineFrames() { return {{"|", "/", "-", "\\"}, std::chrono::milliseconds(100)}; }
SpinnerFrames DotFrames() { return {{"⣾", "⣽", "⣻", "⢿", "⡿", "⣟", "⣯", "⣷"}, std::chrono::milliseconds(100)}; }
SpinnerFrames PointsFrames() {
  return {{"∙∙∙", "●∙∙", "∙●∙", "∙∙●"}, std::chrono::nanoseconds(std::chrono::seconds(1)) / 7};
}

Spinner::Spinner(SpinnerFrames frames, styling::Style style)
    : frames_(std::move(frames)), style_(std::move(style)), id_(NextSpinnerID()) {}

void Spinner::SetFrames(SpinnerFrames frames) {
  frames_ = std::move(frames);
  // The old index may lie outside the new frames. The tag stays, so a running chain goes on and
  // takes up the new interval at its next accepted tick.
  frame_ = 0;
}

term::Cmd Spinner::Tick() const {
  // Id and tag are captured by value, so the command does not depend on this object still
  // existing.
  return [id = id_, tag = tag_]() -> term::Msg { return SpinnerTickMsg{std::chrono::system_clock::now(), id, tag}; };
}

term::Cmd Spinner::TickAfter(std::chrono::nanoseconds delay) const {
  return term::Tick(delay, [id = id_, tag = tag_](std::chrono::system_clock::time_point now) -> term::Msg {
    return SpinnerTickMsg{now, id, tag};
  });
}

term::Cmd Spinner::Update(const term::Msg& msg) {
  const auto* tick = msg.as<SpinnerTickMsg>();
  if (!tick) return nullptr;
  if (tick->ID != id_ || tick->Tag != tag_) return nullptr;
  if (!frames_.Frames.empty()) frame_ = (frame_ + 1) % static_cast<int>(frames_.Frames.size());
  // Must come before TickAfter, which captures the tag the next tick has to carry.
  ++tag_;
  return TickAfter(frames_.Interval);
}

std::string Spinner::View() const {
  if (frame_ < 0 || frame_ >= static_cast<int>(frames_.Frames.size())) return "(error)";
  return style_.Render(frames_.Frames[static_cast<size_t>(frame_)]);
}

}  // namespace tolva::widgets

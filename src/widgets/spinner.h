// Spinner: a short animation drawn one frame at a time. Every spinner has its own id and a
// generation tag; a tick carries both, so a tick meant for another spinner, or one left over
// from an earlier chain of ticks, changes nothing. Copies share the id of the original.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "styling/style.h"
#include "term/commands.h"

namespace tolva::widgets {

struct SpinnerFrames {
  std::vector<std::string> Frames;
  std::chrono::nanoseconds Interval{std::chrono::milliseconds(100)};
};

// A few common frame sets.
SpinnerFrames LineFrames();    // | / - \ at 10 per second
SpinnerFrames DotFrames();     // braille dots
SpinnerFrames PointsFrames();  // ∙∙∙ ●∙∙ ∙●∙ ∙∙●

struct SpinnerTickMsg {
  std::chrono::system_clock::time_point Time;
  int ID = 0;
  int Tag = 0;
};

class Spinner {
 public:
  explicit Spinner(SpinnerFrames frames = LineFrames(), styling::Style style = {});

  int ID() const { return id_; }
  const SpinnerFrames& Frames() const { return frames_; }
  void SetFrames(SpinnerFrames frames);
  const styling::Style& Style() const { return style_; }
  void SetStyle(styling::Style style) { style_ = std::move(style); }
  int FrameIndex() const { return frame_; }
  // For callers that restore a position; an index outside the frames draws "(error)".
  void SetFrameIndex(int index) { frame_ = index; }

  // A command that ticks this spinner at once; each tick it accepts schedules the next one.
  term::Cmd Tick() const;
  // Advances on a tick addressed to this spinner and returns the next tick; anything else,
  // including ticks of other spinners and stale ticks, changes nothing and returns no command.
  term::Cmd Update(const term::Msg& msg);
  // The current frame in the spinner's style, or "(error)" when the index is outside the frames.
  std::string View() const;

 private:
  term::Cmd TickAfter(std::chrono::nanoseconds delay) const;

  SpinnerFrames frames_;
  styling::Style style_;
  int id_;
  int tag_ = 0;
  int frame_ = 0;
};

}  // namespace tolva::widgets

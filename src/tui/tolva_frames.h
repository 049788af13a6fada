// The /tolva animation: a background collector cuts frames out of a terminal animation stream
// (an endless run of "clear screen, cursor home, colour, picture"), and the application model
// plays the newest of them in the alternate screen.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "tui/palette.h"

namespace tolva::tui {

// One frame every 1/7 second.
inline constexpr std::chrono::nanoseconds kTolvaFrameInterval{142857142};
// The collector keeps this many frames, the newest.
inline constexpr size_t kTolvaMaxFrames = 100;
// How long the collector may run at most.
inline constexpr std::chrono::hours kTolvaCollectLimit{1};
// A frame still growing past this size is dropped: a stream without frame markers must not
// fill the memory for an hour.
inline constexpr size_t kTolvaMaxFrameBytes = 1 << 20;

// The frames collected so far. The collector appends from its own thread while the interface
// reads; every access takes the lock, and readers get copies.
class tolvaFrameList {
 public:
  explicit tolvaFrameList(size_t maximum) : maximum_(maximum) {}
  // Ends the collector, if one runs, and waits for it: the list outlives what fills it.
  ~tolvaFrameList();
  tolvaFrameList(const tolvaFrameList&) = delete;
  tolvaFrameList& operator=(const tolvaFrameList&) = delete;

  // Runs `collect` (which fills this list) on a thread the list owns; `ctx` is what ends it.
  void StartCollector(base::Context ctx, std::function<void()> collect);

  // Adds a frame, dropping the oldest ones beyond the maximum.
  void Append(std::string frame);
  size_t Size() const;
  // A copy of frame i; nullopt when there is no such frame.
  std::optional<std::string> At(size_t i) const;
  std::vector<std::string> Snapshot() const;

  // The collector has ended (the stream ended, could not start, or was cancelled).
  void Finish();
  // Waits until the collector has ended or `timeout` passed; returns whether it has ended.
  bool WaitFinished(std::chrono::steady_clock::duration timeout) const;

 private:
  const size_t maximum_;
  mutable std::mutex mu_;
  mutable std::condition_variable finished_cv_;
  std::deque<std::string> frames_;
  bool finished_ = false;
  base::Context collector_;
  std::thread thread_;
};

// Offsets of the frame markers in `text`, left to right, not overlapping. A marker is ESC "[2J",
// ESC "[H" and a colour selection ESC "[<digits>;<digits>;<one to three digits>m", one right
// after the other.
std::vector<size_t> FindTolvaFrameMarkers(std::string_view text);

// Cuts frames out of the stream's output lines: a frame runs from its marker to the next
// marker, so it is added as soon as the marker after it has arrived. The last frame of a
// stream, which no marker follows, is never added.
class tolvaFrameCutter {
 public:
  explicit tolvaFrameCutter(tolvaFrameList& frames) : frames_(frames) {}
  // One line of output, with its newline. A marker never spans two lines: it holds no newline.
  void Feed(std::string_view line);

 private:
  tolvaFrameList& frames_;
  std::string buffer_;          // from the start of the frame in progress
  std::vector<size_t> starts_;  // marker offsets in buffer_
};

// Plays the frames: `firstTime` starts the animation screen, later ones (without it) are the
// screen's own clock, each delivered when its frame is due.
struct renderTolvaFramesMsg {
  std::shared_ptr<tolvaFrameList> frames;  // also tells one animation's clock from another's
  bool firstTime = false;
  std::chrono::system_clock::time_point nextFrameTime;
  base::Context collector;  // the collector's: cancel() stops it
};

// "/tolva": fetches the animation with curl and plays it.
class TolvaCommand final : public slashCmd {
 public:
  // `commandLine` empty: "curl -L" and the animation setting.
  explicit TolvaCommand(std::string commandLine = "") : commandLine_(std::move(commandLine)) {}

  std::string Description() const override { return "Tolva being Tolva"; }
  term::Cmd Render(const base::Context& ctx, const theme::Theme& theme, int width) const override;
  bool RequireLogin() const override { return false; }
  std::string Title() const override { return "/tolva"; }

  // The collector: runs `commandLine` through the shell, cutting frames out of its output into
  // `frames` as they arrive, until the command ends or `ctx` does; then `frames` is finished.
  static void Collect(const base::Context& ctx, const std::string& commandLine, tolvaFrameList& frames);
  // The curl command line that fetches the animation at `url`: http and https only, https
  // never redirected to http, a few redirects at most, the address never read as an option.
  static std::string CurlCommandLine(std::string_view url);

 private:
  std::string commandLine_;
};

}  // namespace tolva::tui

// Renderer: shows the program's view on the output. It keeps only the latest frame; a flusher
// thread draws it at most `fps` times a second through a FrameWriter, so a burst of updates
// costs one redraw. Print-above lines wait for the next frame and go out with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "term/frame_writer.h"

namespace tolva::term {

class Renderer {
 public:
  Renderer(int fd, int fps);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer() { Stop(); }

  // Hides the cursor, turns on bracketed paste and starts the flusher.
  void Start();
  // Draws the last frame, leaves the alternate screen, shows the cursor and ends bracketed
  // paste, leaving the cursor on a fresh line under the final view.
  void Stop();

  void Write(std::string view);
  void Println(std::string text);
  void ClearScreen();
  void EnterAltScreen();
  void ExitAltScreen();
  // BEL, written at once: it moves nothing on screen.
  void Bell();
  void Resize(int width, int height);
  bool altScreen() const;

 private:
  void SwitchScreen(bool alt);
  void Loop();
  void FlushLocked();
  void OutputLocked(std::string_view bytes);

  const int fd_;
  const std::chrono::nanoseconds interval_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  FrameWriter writer_;
  std::string view_;
  std::vector<std::string> queued_;
  std::string out_;
  bool dirty_ = false;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tolva::term

// InputReader: a thread that reads the input, decodes keys and hands them on. An escape
// sequence cut short waits a moment for its other bytes; after that a lone ESC is the esc key.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "term/key.h"

namespace tolva::term {

class InputReader {
 public:
  using Handler = std::function<void(KeyMsg)>;

  InputReader() = default;
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  ~InputReader() { Stop(); }

  // Reads `fd` until Stop or end of input. `escTimeout` is how long an unfinished sequence waits.
  void Start(int fd, std::chrono::milliseconds escTimeout, Handler handler);
  void Stop();

 private:
  void Run(int fd, std::chrono::milliseconds escTimeout, const Handler& handler);

  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace tolva::term

// Signals while a program runs: SIGINT, SIGTERM, SIGHUP and SIGWINCH are handed to a watcher
// thread; a second SIGINT/SIGTERM/SIGHUP (the program did not stop after the first) and fatal
// signals restore the terminal at once and end the process the default way.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

#include "base/error.h"

namespace tolva::term {

class SignalWatcher {
 public:
  using Handler = std::function<void(int signo)>;

  SignalWatcher() = default;
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher() { Stop(); }

  // Installs the handlers; `handler` runs on the watcher's own thread. One watcher at a time.
  base::Status Start(Handler handler);
  // Puts the previous handlers back.
  void Stop();

 private:
  int readFd_ = -1;
  std::thread thread_;
};

}  // namespace tolva::term

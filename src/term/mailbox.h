// Mailbox: the program's message queue. Any thread may post; only the loop takes. Unbounded so
// that a poster never waits on the loop; closed when the program ends, after which posts are
// dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "term/msg.h"

namespace tolva::term {

class Mailbox {
 public:
  // False when the mailbox is closed.
  bool Post(Msg msg) {
    {
      std::lock_guard lock(mu_);
      if (closed_) return false;
      queue_.push_back(std::move(msg));
    }
    cv_.notify_one();
    return true;
  }

  // The next message; nullopt once closed.
  std::optional<Msg> Take() {
    bool closed = false;
    while (!closed) {
      if (auto m = TakeUntil(std::nullopt, closed)) return m;
    }
    return std::nullopt;
  }

  // The next message, waiting at most until `until` (for ever without it). Nullopt when the
  // time came first or the mailbox is closed; `closed` tells which.
  std::optional<Msg> TakeUntil(std::optional<std::chrono::steady_clock::time_point> until, bool& closed) {
    std::unique_lock lock(mu_);
    auto ready = [this] { return closed_ || !queue_.empty(); };
    if (until) {
      cv_.wait_until(lock, *until, ready);
    } else {
      cv_.wait(lock, ready);
    }
    closed = closed_;
    if (closed_ || queue_.empty()) return std::nullopt;
    Msg m = std::move(queue_.front());
    queue_.pop_front();
    return m;
  }

  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      queue_.clear();
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Msg> queue_;
  bool closed_ = false;
};

}  // namespace tolva::term

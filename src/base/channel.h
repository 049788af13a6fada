// Channel: a bounded, closable, thread-safe queue. Capacity 0 is a rendezvous: Send waits
// until a receiver has taken the value.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "base/context.h"

namespace tolva::base {

template <typename T>
class Channel {
 public:
  explicit Channel(size_t capacity = 0) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Delivers `value`, waiting for room (or, at capacity 0, for a receiver to take it).
  // Returns false, delivering nothing, when the channel is closed or `ctx` ends first.
  bool Send(T value, const Context& ctx = Context()) {
    auto wake = ctx.onDone([this] { notifyAll(); });
    std::unique_lock lock(mu_);
    size_t room = capacity_ == 0 ? 1 : capacity_;
    cv_.wait(lock, [&] { return closed_ || queue_.size() < room || ctx.done(); });
    if (closed_ || ctx.done()) return false;
    uint64_t ticket = ++sent_;
    queue_.push_back(Item{ticket, std::move(value)});
    cv_.notify_all();
    if (capacity_ > 0) return true;
    cv_.wait(lock, [&] { return taken_ >= ticket || closed_ || ctx.done(); });
    if (taken_ >= ticket) return true;
    // Not taken: withdraw it so nobody receives a value whose sender gave up.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->ticket == ticket) {
        queue_.erase(it);
        cv_.notify_all();
        return false;
      }
    }
    return true;
  }

  // Takes the next value; nullopt once the channel is closed and empty, or when `ctx` ends first.
  std::optional<T> Receive(const Context& ctx = Context()) {
    auto wake = ctx.onDone([this] { notifyAll(); });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !queue_.empty() || closed_ || ctx.done(); });
    if (queue_.empty()) return std::nullopt;
    return popLocked();
  }

  // Takes the next value only if one is waiting.
  std::optional<T> TryReceive() {
    std::lock_guard lock(mu_);
    if (queue_.empty()) return std::nullopt;
    return popLocked();
  }

  // After Close, Send fails and Receive drains what is left, then yields nullopt.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  struct Item {
    uint64_t ticket;
    T value;
  };

  T popLocked() {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    taken_ = item.ticket;
    cv_.notify_all();
    return std::move(item.value);
  }

  void notifyAll() {
    { std::lock_guard lock(mu_); }
    cv_.notify_all();
  }

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  uint64_t sent_ = 0;
  uint64_t taken_ = 0;
  bool closed_ = false;
};

}  // namespace tolva::base

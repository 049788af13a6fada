// Context: a shareable cancellation token with an optional deadline and parent/child derivation.
// Every blocking call takes one; ending a parent ends all its children.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"

namespace tolva::base {

namespace detail {
struct ContextState;
}

inline constexpr const char* kCanceledKind = "context.canceled";
inline constexpr const char* kDeadlineKind = "context.deadline";

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Unregisters a done-callback when destroyed; if the callback is running on another thread at
  // that moment, waits for it to return. Movable, not copyable.
  class Registration {
   public:
    Registration() = default;
    Registration(std::weak_ptr<detail::ContextState> state, uint64_t id) : state_(std::move(state)), id_(id) {}
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();
    void reset();

   private:
    std::weak_ptr<detail::ContextState> state_;
    uint64_t id_ = 0;
  };

  // A context that is never done. Default-constructed contexts are the background context.
  Context();
  static Context Background() { return Context(); }
  static Context WithCancel(const Context& parent);
  static Context WithDeadline(const Context& parent, Clock::time_point deadline);
  static Context WithTimeout(const Context& parent, Clock::duration timeout);

  // Ends this context and all its children with "context canceled". No effect once done.
  void cancel() const;
  bool done() const;
  // Why the context ended: "context canceled" or "context deadline exceeded"; nullopt while running.
  std::optional<Error> err() const;
  std::optional<Clock::time_point> deadline() const;

  // Blocks until the context is done.
  void wait() const;
  // Blocks until the context is done or `timeout` passed; returns done().
  bool waitFor(Clock::duration timeout) const;

  // Runs `fn` once when the context ends (at once, on this thread, if it already has). `fn` runs
  // on the thread that ends the context and must not block.
  [[nodiscard]] Registration onDone(std::function<void()> fn) const;

  // A file descriptor that becomes readable once the context is done, for poll(). Owned by the context.
  int fd() const;

 private:
  explicit Context(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::ContextState> state_;
};

}  // namespace tolva::base

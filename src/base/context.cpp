/*
 * Implements cancellation through a state block that copies of a Context share. Explicit cancel,
 * an expired deadline and a parent's end all lead to finish(), which records the first reason,
 * wakes waiters and runs the callbacks. A child hangs on its parent by such a callback, so an end
 * travels down the tree. Deadlines are noticed both by one timer thread and by whoever asks for
 * the state.
 */
#include "base/context.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tolva::base {
namespace detail {

// `mu` guards the changing fields. It is not recursive, so callbacks, finish() and checkDeadline()
// must be entered without holding it.
struct ContextState {
  std::mutex mu;
  std::condition_variable cv;
  // False only for the background state, which finish() then leaves untouched and onDone() does
  // not register with.
  bool cancellable = true;
  bool finished = false;
  std::optional<Error> err;
  std::optional<Context::Clock::time_point> deadline;
  // Keyed by rising ids, so callbacks run in the order they were registered.
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t next_id = 1;
  uint64_t running_id = 0;  // the callback finish() is running now; 0 while none is
  std::thread::id running_on;
  int event_fd = -1;
  // Destroyed with the state, which takes a dropped child off its parent's table.
  Context::Registration parent_link;

  ~ContextState() {
    if (event_fd >= 0) ::close(event_fd);
  }

  void finish(Error why) {
    {
      std::lock_guard lock(mu);
      // The first reason wins; later calls change neither `err` nor the callbacks.
      if (finished || !cancellable) return;
      finished = true;
      err = std::move(why);
      // Nothing here reads the counter back, so the descriptor stays readable from now on.
      if (event_fd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(event_fd, &one, sizeof one);
      }
    }
    cv.notify_all();
    // One callback at a time leaves the table under the lock, so a Registration reset meanwhile
    // either removes its callback before it runs or waits until it has run: once reset returns,
    // the callback is not running, and whatever it uses may be freed.
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mu);
        if (callbacks.empty()) break;
        auto next = callbacks.begin();
        running_id = next->first;
        running_on = std::this_thread::get_id();
        fn = std::move(next->second);
        callbacks.erase(next);
      }
      fn();
      // Frees what the callback captured before running_id is cleared, so a reset() that is
      // waiting returns only after those objects are released.
      fn = nullptr;
      {
        std::lock_guard lock(mu);
        running_id = 0;
      }
      cv.notify_all();
    }
  }

  // Deadlines are noticed lazily too, so a check never depends on the timer thread's timing.
  bool checkDeadline() {
    bool expired = false;
    {
      std::lock_guard lock(mu);
      // Only decided under the lock, since finish() takes the same mutex. Two threads may both see
      // the expiry, but finish() lets one through.
      expired = !finished && deadline && Context::Clock::now() >= *deadline;
    }
    if (expired) finish(Error("context deadline exceeded", kDeadlineKind));
    std::lock_guard lock(mu);
    return finished;
  }
};

namespace {

// One thread fires every deadline. Never destroyed, so it is safe during process exit.
class DeadlineTimer {
 public:
  static DeadlineTimer& instance() {
    static auto* timer = new DeadlineTimer();
    return *timer;
  }

  void add(Context::Clock::time_point when, std::weak_ptr<ContextState> state) {
    {
      std::lock_guard lock(mu_);
      // The queue holds weak references, so a pending deadline does not keep an abandoned context
      // alive.
      queue_.emplace(when, std::move(state));
      if (!started_) {
        started_ = true;
        std::thread([this] { run(); }).detach();
      }
    }
    cv_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = queue_.begin();
      if (Context::Clock::now() < first->first) {
        cv_.wait_until(lock, first->first);
        // The wait may have ended because add() queued an earlier deadline, so the front is looked
        // up again.
        continue;
      }
      auto state = first->second.lock();
      queue_.erase(first);
      if (state) {
        // Callbacks run inside checkDeadline() and may create contexts with deadlines, which calls
        // add() and needs this mutex. The reference is dropped before relocking because it may be
        // the last one.
        lock.unlock();
        state->checkDeadline();
        state.reset();
        lock.lock();
      }
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<Context::Clock::time_point, std::weak_ptr<ContextState>> queue_;
  bool started_ = false;
};

std::shared_ptr<ContextState> backgroundState() {
  static auto* state = new std::shared_ptr<ContextState>([] {
    auto s = std::make_shared<ContextState>();
    s->cancellable = false;
    return s;
  }());
  return *state;
}

}  // namespace
}  // namespace detail

using detail::ContextState;

Context::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

Context::Registration& Context::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Context::Registration::~Registration() { reset(); }

void Context::Registration::reset() {
  if (id_ == 0) return;
  if (auto state = state_.lock()) {
    std::unique_lock lock(state->mu);
    if (state->callbacks.erase(id_) == 0) {
      // finish() has taken it: wait until it has run, unless this is that callback itself.
      state->cv.wait(lock, [&] {
        // A callback that already finished has another running_id, so this returns at once. The
        // thread check covers a callback that drops the last reference to a child: the child's
        // parent_link is reset inside that same callback and would otherwise wait for itself.
        return state->running_id != id_ || state->running_on == std::this_thread::get_id();
      });
    }
  }
  id_ = 0;
  state_.reset();
}

Context::Context() : state_(detail::backgroundState()) {}

Context Context::WithCancel(const Context& parent) {
  auto state = std::make_shared<ContextState>();
  {
    std::lock_guard lock(parent.state_->mu);
    state->deadline = parent.state_->deadline;
  }
  std::weak_ptr<ContextState> weak = state;
  // The parent's table owns this callback, so a strong reference would keep the child alive as
  // long as the parent. If the parent has already ended, the callback runs right here and the
  // child is returned finished.
  state->parent_link = parent.onDone([weak, parent_state = std::weak_ptr<ContextState>(parent.state_)] {
    auto child = weak.lock();
    auto p = parent_state.lock();
    if (!child) return;
    Error why("context canceled", kCanceledKind);
    if (p) {
      std::lock_guard lock(p->mu);
      // Passes on the parent's own reason, so a child of an expired parent reports the deadline
      // and not a cancellation.
      if (p->err) why = *p->err;
    }
    child->finish(why);
  });
  if (state->deadline) detail::DeadlineTimer::instance().add(*state->deadline, state);
  return Context(state);
}

Context Context::WithDeadline(const Context& parent, Clock::time_point deadline) {
  Context ctx = WithCancel(parent);
  bool earlier = false;
  {
    std::lock_guard lock(ctx.state_->mu);
    // A deadline can only be tightened: with 5 s left on the parent, asking for 10 s keeps 5 s,
    // and asking for 2 s gives 2 s.
    if (!ctx.state_->deadline || deadline < *ctx.state_->deadline) {
      ctx.state_->deadline = deadline;
      earlier = true;
    }
  }
  if (earlier) detail::DeadlineTimer::instance().add(deadline, ctx.state_);
  // A deadline already in the past ends the context before it is returned.
  ctx.state_->checkDeadline();
  return ctx;
}

Context Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

void Context::cancel() const { state_->finish(Error("context canceled", kCanceledKind)); }

bool Context::done() const { return state_->checkDeadline(); }

std::optional<Error> Context::err() const {
  state_->checkDeadline();
  std::lock_guard lock(state_->mu);
  return state_->err;
}

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

void Context::wait() const {
  // Waits a day at a time, because adding a huge duration to now() would overflow.
  while (!waitFor(std::chrono::hours(24))) {
  }
}

bool Context::waitFor(Clock::duration timeout) const {
  auto until = Clock::now() + timeout;
  std::unique_lock lock(state_->mu);
  for (;;) {
    if (state_->finished) return true;
    auto limit = until;
    // With a timeout of 30 s and a deadline in 5 s the wait ends after 5 s, and the check below
    // ends the context without help from the timer thread.
    if (state_->deadline && *state_->deadline < limit) limit = *state_->deadline;
    if (Clock::now() >= limit) break;
    state_->cv.wait_until(lock, limit);
  }
  lock.unlock();
  return state_->checkDeadline();
}

Context::Registration Context::onDone(std::function<void()> fn) const {
  {
    std::unique_lock lock(state_->mu);
    if (!state_->finished) {
      if (!state_->cancellable) return {};
      uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(fn));
      return Registration(state_, id);
    }
  }
  // Runs after the lock is released, so `fn` may use this context.
  fn();
  return {};
}

int Context::fd() const {
  std::lock_guard lock(state_->mu);
  if (state_->event_fd < 0) {
    // Starts at 1 when the context has already ended, because finish() will not write again. If
    // eventfd fails, -1 is returned and the next call tries again.
    state_->event_fd = ::eventfd(state_->finished ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  return state_->event_fd;
}

}  // namespace tolva::base

/*
 * Runs submitted work on threads started on demand, with the queue, counters and stop flag all
 * guarded by one mutex.
 */
#include "term/worker_pool.h"

namespace tolva::term {

WorkerPool::WorkerPool(size_t maxThreads) : max_(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  // Joined without the lock, since workers must retake mu_ to see stopping_ and leave.
  for (auto& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> work) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  queue_.push_back(std::move(work));
  // A notified thread counts as idle until it wakes, so the queue length is compared: with one
  // idle thread, a second quick Submit sees 1 < 2 and starts another.
  if (idle_ < queue_.size() && threads_.size() < max_) {
    threads_.emplace_back([this] { Run(); });
  } else {
    cv_.notify_one();
  }
}

size_t WorkerPool::threads() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

size_t WorkerPool::idle() const {
  std::lock_guard lock(mu_);
  return idle_;
}

void WorkerPool::Run() {
  std::unique_lock lock(mu_);
  while (true) {
    ++idle_;
    cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace tolva::term

// WorkerPool: the threads commands run on, never the loop's own. Threads are reused; a new one
// starts only when all are busy (commands may wait for long: ticks, network calls), up to a
// limit beyond which work queues.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolva::term {

class WorkerPool {
 public:
  explicit WorkerPool(size_t maxThreads = 64);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for running work to finish; queued work that has not started is dropped.
  ~WorkerPool();

  void Submit(std::function<void()> work);
  size_t threads() const;
  // Threads waiting for work.
  size_t idle() const;

 private:
  void Run();

  const size_t max_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tolva::term

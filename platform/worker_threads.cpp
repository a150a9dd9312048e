#include "platform/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace gh {

// A group's queue, as the caller and its workers share it.
struct TaskGroup::Shared {
  std::mutex mutex;
  std::condition_variable changed;  // a task queued or returned, or the group let go
  std::deque<std::function<void()>> queue;
  size_t running = 0;
  bool released = false;  // the workers leave it
  std::exception_ptr error;

  // Runs the first queued task, the lock released meanwhile; false when none is queued.
  bool RunOne(std::unique_lock<std::mutex>& lock) {
    if (queue.empty()) return false;
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    if (error) return true;  // a task failed: the rest are dropped
    ++running;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      task();
    } catch (...) {
      thrown = std::current_exception();
    }
    task = nullptr;
    lock.lock();
    if (thrown && !error) error = thrown;
    --running;
    changed.notify_all();
    return true;
  }
};

namespace {

thread_local bool inTask = false;

// Threads made at the first group that wants them and kept, so that their working memory
// stays (a large tree's scratch arrays are not faulted in anew at every load). Each
// serves the group it was given until that group lets it go, then waits for the next.
class WorkerPool {
public:
  static WorkerPool& Get() {
    static WorkerPool pool;
    return pool;
  }
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Hands the group to `helpers` threads; false when another group has them.
  bool Offer(const std::shared_ptr<TaskGroup::Shared>& group, size_t helpers) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ || stopping_) return false;
    while (threads_.size() < helpers) threads_.emplace_back([this] { Serve(); });
    current_ = group;
    wanted_ = helpers;
    wake_.notify_all();
    return true;
  }
  void Withdraw(const std::shared_ptr<TaskGroup::Shared>& group) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ == group) current_ = nullptr;
  }

private:
  void Serve() {
    inTask = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || (current_ && wanted_ > 0); });
      if (stopping_) return;
      --wanted_;
      const std::shared_ptr<TaskGroup::Shared> group = current_;
      lock.unlock();
      {
        std::unique_lock<std::mutex> work(group->mutex);
        for (;;) {
          if (group->RunOne(work)) continue;
          if (group->released) break;
          group->changed.wait(work);
        }
      }
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::thread> threads_;
  std::shared_ptr<TaskGroup::Shared> current_;
  size_t wanted_ = 0;
  bool stopping_ = false;
};

std::atomic<int> threadCount{0};  // 0: the machine's

}  // namespace

int WorkerThreadCount() {
  const int set = threadCount.load();
  if (set > 0) return set;
  return std::max(1, int(std::thread::hardware_concurrency()));
}

void SetWorkerThreadCount(int count) { threadCount = std::max(0, count); }

TaskGroup::TaskGroup() : shared_(std::make_shared<Shared>()) {}

TaskGroup::~TaskGroup() {
  try {
    Join();
  } catch (...) {
    // Join was not called: the error goes with the group.
  }
}

void TaskGroup::Run(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(std::move(task));
  }
  shared_->changed.notify_one();
  if (!offered_) {
    offered_ = true;
    const int helpers = WorkerThreadCount() - 1;
    if (helpers > 0 && !inTask) WorkerPool::Get().Offer(shared_, size_t(helpers));
  }
}

void TaskGroup::Join() {
  const std::shared_ptr<Shared> group = shared_;
  const bool wasInTask = inTask;
  inTask = true;  // a group made by one of these tasks stays on this thread
  std::unique_lock<std::mutex> lock(group->mutex);
  while (group->RunOne(lock)) {
  }
  group->changed.wait(lock, [&] { return group->running == 0 && group->queue.empty(); });
  inTask = wasInTask;
  const std::exception_ptr error = std::exchange(group->error, nullptr);
  if (offered_) {
    // The workers let go of the group; the next Run asks for them again.
    group->released = true;
    group->changed.notify_all();
    lock.unlock();
    WorkerPool::Get().Withdraw(group);
    offered_ = false;
    shared_ = std::make_shared<Shared>();
  } else {
    lock.unlock();
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace gh

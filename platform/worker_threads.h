#pragma once
// Work that one call spreads over worker threads and waits for before it returns (the
// collision trees of a large mesh while it loads). Scripts, callbacks and the physics
// step never see another thread: a task may touch only what its caller handed it, and
// the caller leaves that alone until the tasks are joined.
#include <functional>
#include <memory>

namespace gh {

// How many threads a group of tasks may use, the caller's included (the machine's
// hardware threads unless set; 1 runs every task on the caller's thread at Join).
int WorkerThreadCount();
// 0: the machine's hardware threads again.
void SetWorkerThreadCount(int count);

// Tasks queued one by one while the caller goes on with its own work; worker threads
// start them as they come, and Join makes the caller's thread take what is left and wait
// for the rest. A group made while another has the workers (or inside a task) runs its
// tasks on the caller's thread at Join.
class TaskGroup {
public:
  TaskGroup();
  // Joins; an error a task threw is dropped when Join was not called.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void Run(std::function<void()> task);
  // Takes the queued tasks until none is left, waits until every task has returned, then
  // throws again the first exception a task threw (the tasks queued after it are
  // dropped). The group takes tasks again afterwards.
  void Join();

  struct Shared;

private:
  std::shared_ptr<Shared> shared_;
  bool offered_ = false;  // the workers were asked
};

}  // namespace gh

#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class RunLoop;
}

// Running blocks on a thread's run loop. When the caller is on that thread the block runs at
// once, before the call returns; otherwise it is queued and runs there, in queue order.
void KRVx_qxb_performBlock(const std::shared_ptr<platform::RunLoop>& thread,
                           std::function<void()> block);
// Queues the block to the thread's run loop; with wait the caller waits until it has run.
void KRVx_qxb_performWaitingUntilDone(const std::shared_ptr<platform::RunLoop>& thread, bool wait,
                                      std::function<void()> block);
// Runs the block on a new detached thread.
void KRVx_qxb_performBlockInBackground(std::function<void()> block);
void KRVx_qxb_runBlockOnCurrentThread(const std::function<void()>& block);

// A thread with a run loop that serves queued blocks, one at a time and in order, until it is
// stopped. It runs at most once. The labelling engine runs on one.
class KRVx_QXBSimpleWorkerThread {
 public:
  // Thread states, the condition of the run lock.
  enum class State { Initialised = 0, Starting = 1, Running = 2, Cancelling = 3, Finished = 4 };

  KRVx_QXBSimpleWorkerThread();
  // Stops a running thread first.
  ~KRVx_QXBSimpleWorkerThread();
  KRVx_QXBSimpleWorkerThread(const KRVx_QXBSimpleWorkerThread&) = delete;
  KRVx_QXBSimpleWorkerThread& operator=(const KRVx_QXBSimpleWorkerThread&) = delete;

  // Starts the thread when it was never started nor cancelled; otherwise does nothing.
  void start();
  // Asks the thread to end: before it runs it goes straight to finished; while it runs its run
  // loop is stopped. Any thread.
  void cancel();
  // Cancels, then (unless called on the worker itself) returns only after the thread body has
  // ended and the thread is gone.
  void stop();

  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  State state() const;

  // The full name; the operating system sees at most its first 15 bytes. Renaming a running
  // thread renames it from inside.
  std::string name() const;
  void setName(const std::string& name);
  // Names the calling thread for debuggers.
  static void setThreadDebuggerName(const std::string& name);

  // Whether the caller runs on this worker.
  bool isCurrentThread() const;
  // The blocks of the thread category, sent to this thread. Blocks sent before the thread runs
  // wait for it; blocks sent after it ended are dropped (a waiting caller is not left hanging).
  void KRVx_qxb_performBlock(std::function<void()> block);
  void KRVx_qxb_performWaitingUntilDone(bool wait, std::function<void()> block);

 private:
  void Main();
  // The loop to send a block to: waits while the thread is starting; null when the block must
  // wait for the thread to start (kept in pending_) or can never run.
  std::shared_ptr<platform::RunLoop> LoopFor(bool wait, std::function<void()>& block);

  mutable std::mutex runLock_;
  std::mutex joinLock_;
  std::condition_variable stateChanged_;
  State state_ = State::Initialised;
  bool cancelRequested_ = false;
  bool executing_ = false;
  // The loop while the body runs; loop_ stays after, so late blocks meet an ended loop.
  std::shared_ptr<platform::RunLoop> runLoop_;
  std::shared_ptr<platform::RunLoop> loop_;
  std::vector<std::function<void()>> pending_;
  std::thread thread_;
  std::thread::id threadId_;
  std::string name_;
};

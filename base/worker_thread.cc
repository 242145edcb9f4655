/*
 * Runs blocks on platform run loops. The free functions forward to a given loop or start a
 * detached thread. KRVx_QXBSimpleWorkerThread owns a thread that runs its own loop, and its state
 * moves from Initialised through Starting and Running to Cancelling and Finished under runLock_,
 * with stateChanged_ waking waiters on each change. Blocks sent before the loop exists queue in
 * pending_ and reach the loop in order when Main starts. stop cancels, then waits for Finished and
 * joins, unless it is called from the worker itself.
 */
#include "base/worker_thread.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread_name.h"

namespace {

// The longest pass of a worker's run loop; blocks, timers and a stop end a pass sooner.
constexpr double kIdlePassSeconds = 60;

}  // namespace

void KRVx_qxb_performBlock(const std::shared_ptr<platform::RunLoop>& thread,
                           std::function<void()> block) {
  thread->performBlock(std::move(block));
}

void KRVx_qxb_performWaitingUntilDone(const std::shared_ptr<platform::RunLoop>& thread, bool wait,
                                      std::function<void()> block) {
  thread->performWaitingUntilDone(wait, std::move(block));
}

void KRVx_qxb_performBlockInBackground(std::function<void()> block) {
  // Detached, so nothing waits for the block or learns when it ends.
  std::thread([block = std::move(block)] { block(); }).detach();
}

void KRVx_qxb_runBlockOnCurrentThread(const std::function<void()>& block) {
  if (block) block();
}

KRVx_QXBSimpleWorkerThread::KRVx_QXBSimpleWorkerThread() = default;

KRVx_QXBSimpleWorkerThread::~KRVx_QXBSimpleWorkerThread() {
  if (isCurrentThread()) {
    // Destroyed from its own body: it cannot wait for itself.
    cancel();
    // A joinable std::thread must not be destroyed, so the self-destroying worker detaches it.
    std::lock_guard join(joinLock_);
    if (thread_.joinable()) thread_.detach();
    return;
  }
  stop();
}

void KRVx_QXBSimpleWorkerThread::start() {
  std::lock_guard lock(runLock_);
  // A second start, or a start after cancel, does nothing.
  if (state_ != State::Initialised) return;
  state_ = State::Starting;
  // Set before the thread exists, so stop waits for Main even when cancel comes first.
  executing_ = true;
  std::lock_guard join(joinLock_);
  // Created while runLock_ is held, so Main blocks on that lock until threadId_ is recorded.
  thread_ = std::thread([this] { Main(); });
  threadId_ = thread_.get_id();
}

void KRVx_QXBSimpleWorkerThread::Main() {
  std::unique_lock lock(runLock_);
  if (state_ != State::Starting) {
    // Cancelled before it ran.
    executing_ = false;
    stateChanged_.notify_all();
    return;
  }
  runLoop_ = platform::RunLoop::current();
  // loop_ outlives the run, while runLoop_ is reset at the end; senders look only at loop_.
  loop_ = runLoop_;
  if (!name_.empty()) setThreadDebuggerName(name_);
  // Blocks sent before the loop existed go first, in the order they were sent.
  for (auto& block : pending_) runLoop_->performWaitingUntilDone(false, std::move(block));
  pending_.clear();
  state_ = State::Running;
  stateChanged_.notify_all();
  std::shared_ptr<platform::RunLoop> loop = runLoop_;
  // Released before running, so senders and cancel are not blocked by the loop.
  lock.unlock();

  for (;;) {
    {
      std::lock_guard check(runLock_);
      if (cancelRequested_ || state_ != State::Running) break;
    }
    // A cancel stops the loop, and a stop asked between two passes ends the next pass at once,
    // so the passes can be long: an idle worker then costs no wake-ups.
    loop->runMode(platform::kRunLoopDefaultMode, kIdlePassSeconds);
  }

  lock.lock();
  runLoop_.reset();
  state_ = State::Finished;
  executing_ = false;
  stateChanged_.notify_all();
}

void KRVx_QXBSimpleWorkerThread::cancel() {
  std::lock_guard lock(runLock_);
  // The flag stays set, so a pass that began before the stop still ends the loop at the next
  // check.
  cancelRequested_ = true;
  switch (state_) {
    case State::Initialised:
    case State::Starting:
      state_ = State::Finished;
      // The loop will never run, so queued blocks are dropped.
      pending_.clear();
      stateChanged_.notify_all();
      break;
    case State::Running:
      if (runLoop_) runLoop_->stop();
      state_ = State::Cancelling;
      stateChanged_.notify_all();
      break;
    case State::Cancelling:
    case State::Finished:
      break;
  }
}

void KRVx_QXBSimpleWorkerThread::stop() {
  cancel();
  // From the worker itself, waiting would never end; only the cancel takes effect.
  if (isCurrentThread()) return;
  {
    std::unique_lock lock(runLock_);
    // Waits for executing_ too, because a cancel before Main runs sets Finished while the thread
    // is still about to start.
    stateChanged_.wait(lock, [this] { return state_ == State::Finished && !executing_; });
  }
  std::lock_guard join(joinLock_);
  if (thread_.joinable()) thread_.join();
}

bool KRVx_QXBSimpleWorkerThread::isCancelled() const {
  std::lock_guard lock(runLock_);
  return cancelRequested_ || state_ == State::Cancelling;
}

bool KRVx_QXBSimpleWorkerThread::isExecuting() const {
  std::lock_guard lock(runLock_);
  return executing_;
}

bool KRVx_QXBSimpleWorkerThread::isFinished() const {
  std::lock_guard lock(runLock_);
  return !executing_ && state_ == State::Finished;
}

KRVx_QXBSimpleWorkerThread::State KRVx_QXBSimpleWorkerThread::state() const {
  std::lock_guard lock(runLock_);
  return state_;
}

std::string KRVx_QXBSimpleWorkerThread::name() const {
  std::lock_guard lock(runLock_);
  return name_;
}

void KRVx_QXBSimpleWorkerThread::setName(const std::string& name) {
  std::shared_ptr<platform::RunLoop> loop;
  {
    std::lock_guard lock(runLock_);
    // Only a running thread is renamed at once; otherwise Main applies name_ when it starts.
    if (executing_) loop = runLoop_;
  }
  if (loop) {
    try {
      // Waiting makes the rename finish before name_ changes.
      loop->performWaitingUntilDone(true, [name] { setThreadDebuggerName(name); });
    } catch (const platform::Exception&) {
      // The thread ended meanwhile; there is nothing left to rename.
    }
  }
  std::lock_guard lock(runLock_);
  name_ = name;
}

void KRVx_QXBSimpleWorkerThread::setThreadDebuggerName(const std::string& name) {
  platform::SetCurrentThreadName(name);
}

bool KRVx_QXBSimpleWorkerThread::isCurrentThread() const {
  std::lock_guard lock(runLock_);
  // The id counts only while the thread executes.
  return executing_ && threadId_ == std::this_thread::get_id();
}

std::shared_ptr<platform::RunLoop> KRVx_QXBSimpleWorkerThread::LoopFor(
    bool wait, std::function<void()>& block) {
  std::unique_lock lock(runLock_);
  // Once the loop exists, every send goes straight to it.
  if (loop_) return loop_;
  // Before start, a non-waiting block is queued; a waiting one reaches the exception below.
  if (state_ == State::Initialised && !wait) {
    pending_.push_back(std::move(block));
    return nullptr;
  }
  if (state_ == State::Starting) {
    if (!wait) {
      pending_.push_back(std::move(block));
      return nullptr;
    }
    // A waiting send during startup blocks until Main publishes the loop or a cancel finishes the
    // thread.
    stateChanged_.wait(lock, [this] { return loop_ != nullptr || state_ == State::Finished; });
    if (loop_) return loop_;
  }
  if (wait) {
    throw platform::Exception(platform::kInternalInconsistencyException,
                              "cannot wait for a block on a worker thread that is not running");
  }
  return nullptr;  // cancelled before it ran: the block can never run
}

void KRVx_QXBSimpleWorkerThread::KRVx_qxb_performBlock(std::function<void()> block) {
  // A null loop means the block was queued or can never run.
  if (auto loop = LoopFor(false, block)) loop->performBlock(std::move(block));
}

void KRVx_QXBSimpleWorkerThread::KRVx_qxb_performWaitingUntilDone(bool wait,
                                                                  std::function<void()> block) {
  if (auto loop = LoopFor(wait, block)) loop->performWaitingUntilDone(wait, std::move(block));
}

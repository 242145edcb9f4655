#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// Priorities of the global concurrent queues; higher ones are served first by the shared
// worker threads.
enum class DispatchQueuePriority { High, Default, Low, Background };

// Waits with this time-out never time out.
inline constexpr double kDispatchTimeForever = std::numeric_limits<double>::infinity();

// Label of the main queue, answered by currentLabel() on the main thread outside any queue.
inline constexpr const char kDispatchMainQueueLabel[] = "main";

using DispatchOnceFlag = std::once_flag;

// A queue of blocks. Serial queues run one block at a time in the order given; concurrent
// queues start blocks in order and run them side by side, except barriers, which wait for
// everything before them and run alone. Blocks run on a shared pool of worker threads that
// grows when workers block; the main queue's blocks run on the main run loop.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  class Impl;

  static std::shared_ptr<DispatchQueue> createSerial(
      std::string label, DispatchQueuePriority priority = DispatchQueuePriority::Default);
  static std::shared_ptr<DispatchQueue> createConcurrent(
      std::string label, DispatchQueuePriority priority = DispatchQueuePriority::Default);
  // The main thread's serial queue, drained by the main run loop.
  static std::shared_ptr<DispatchQueue> main();
  // The process-wide concurrent queue of a priority. Suspending it does nothing.
  static std::shared_ptr<DispatchQueue> global(
      DispatchQueuePriority priority = DispatchQueuePriority::Default);

  // The label of the queue running the calling code: the main queue's label on the main thread
  // outside any queue, the empty text on other threads outside any queue.
  static std::string currentLabel();

  // Runs `block` exactly once per flag, however many threads ask at once.
  static void once(DispatchOnceFlag& flag, const std::function<void()>& block);

  explicit DispatchQueue(std::shared_ptr<Impl> impl);
  ~DispatchQueue();

  const std::string& label() const;
  bool isSerial() const;

  void async(std::function<void()> block);
  // Runs the block in the queue's order and returns when it has run; an exception it throws
  // reaches the caller. On a serial or concurrent queue the block runs on the calling thread
  // (no worker is tied up while the caller waits); the main queue's blocks run on the main
  // thread. Sync onto the main queue from the main thread runs the block at once, since the
  // main thread cannot wait for itself. Sync onto the serial queue the caller is running on
  // would wait forever and raises "NSInternalInconsistencyException" instead.
  void sync(std::function<void()> block);
  // Concurrent queues: the block waits for everything queued before it and runs alone. On
  // serial queues these are async and sync.
  void barrierAsync(std::function<void()> block);
  void barrierSync(std::function<void()> block);
  // Queues the block `seconds` from now as read on the time source's media time. Under manual
  // time it is queued when a test advances the clock past its time; blocks due at the same
  // pass are queued in deadline order. The main queue's are timers of the main run loop.
  void after(double seconds, std::function<void()> block);

  // A suspended queue starts nothing (blocks already running finish) until every suspend has
  // been matched by a resume. A resume without a suspend raises
  // "NSInternalInconsistencyException". Releasing a suspended queue drops its pending blocks.
  void suspend();
  void resume();
  bool isSuspended() const;

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform

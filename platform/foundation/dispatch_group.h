#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

class DispatchQueue;

// Tracks a set of blocks: enter before each, leave after; notify blocks are queued once the
// count is back at zero, and wait blocks until then. Wait time-outs are real time, like the
// semaphore's.
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
 public:
  static std::shared_ptr<DispatchGroup> create();

  void enter();
  // Raises "NSInternalInconsistencyException" when there is no matching enter.
  void leave();
  // Queues the block on the queue inside the group.
  void async(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
  // Queues the block on the queue once everything in the group has finished (at once when the
  // group is empty). Each notify runs once.
  void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
  // Answers true when the group emptied within the time-out.
  bool wait(double timeoutSeconds);

 private:
  std::mutex mutex_;
  std::condition_variable empty_;
  long count_ = 0;
  std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications_;
};

}  // namespace platform

/*
 * Keeps one process-wide serial background queue with a dispatch group, and runs each scheduled
 * block on that queue inside an application background task. The group counts the blocks still
 * pending, and the wait function blocks on it.
 */
#include "base/file_io_queue.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_queue.h"

namespace {

struct FileIOQueue {
  std::shared_ptr<platform::DispatchQueue> queue = platform::DispatchQueue::createSerial(
      "com.orvane.Maps.FileIO", platform::DispatchQueuePriority::Background);
  std::shared_ptr<platform::DispatchGroup> group = platform::DispatchGroup::create();
};

FileIOQueue& SharedFileIOQueue() {
  static FileIOQueue* shared = new FileIOQueue();  // lives for the process
  return *shared;
}

}  // namespace

void KRVScheduleFileIOBlock(std::function<void()> block) {
  auto application = platform::Application::shared();
  // Whichever of the block and the expiration handler ends the task first clears the
  // identifier, so the task is ended exactly once.
  auto task = std::make_shared<std::atomic<platform::BackgroundTaskIdentifier>>(
      platform::kBackgroundTaskInvalid);
  auto end_task = [application, task] {
    const auto identifier = task->exchange(platform::kBackgroundTaskInvalid);
    if (identifier != platform::kBackgroundTaskInvalid) application->endBackgroundTask(identifier);
  };
  // The task begins before the block is queued, so it is already counted when scheduling returns;
  // the same end_task is its expiration handler.
  task->store(application->beginBackgroundTask("FileIOBlock", end_task));
  FileIOQueue& shared = SharedFileIOQueue();
  shared.group->async(shared.queue, [block = std::move(block), end_task] {
    // An empty function is skipped, but its task is still ended.
    if (block) block();
    end_task();
  });
}

bool KRVWaitForFileIOQueueWithTimeout(double seconds) {
  // Flooring to whole milliseconds means 0.0005 seconds waits not at all and 1.2345 waits 1.234
  // seconds; zero or negative times also wait zero.
  const double whole_millis = std::floor(seconds * 1000.0);
  return SharedFileIOQueue().group->wait(whole_millis > 0 ? whole_millis / 1000.0 : 0.0);
}

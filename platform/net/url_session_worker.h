#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/foundation/data.h"
#include "platform/net/url_session_configuration.h"

namespace platform {

class URLSession;
class URLSessionTask;

// The thread of a session: it runs libcurl's multi loop for every transfer of the session and
// takes commands (start, cancel, answers of the delegate) from other threads through a queue
// that wakes the loop. The loop frees its libcurl state on its own thread when it ends, which
// the process's exit waits for (url_session_exit.h).
class URLSessionWorker {
 public:
  struct Core;

  URLSessionWorker(std::weak_ptr<URLSession> session, const URLSessionConfiguration& configuration);
  // Stops the loop and drops the transfers without further callbacks; returns once the loop has
  // ended, unless called on the loop's own thread.
  ~URLSessionWorker();
  URLSessionWorker(const URLSessionWorker&) = delete;
  URLSessionWorker& operator=(const URLSessionWorker&) = delete;

  void startTask(std::shared_ptr<URLSessionTask> task);
  void cancelTask(std::shared_ptr<URLSessionTask> task, bool produceResumeData,
                  std::function<void(std::optional<Data>)> resumeDataCompletion);

 private:
  std::shared_ptr<Core> core_;
  std::thread::id loopThread_;
};

}  // namespace platform

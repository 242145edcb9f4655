#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/url.h"
#include "platform/net/url_request.h"
#include "platform/net/url_session_configuration.h"
#include "platform/net/url_session_delegate.h"
#include "platform/net/url_session_task.h"

namespace platform {

class URLSessionWorker;

// A set of tasks sharing a configuration, a delegate and a serial delegate queue. One worker
// thread per session runs every transfer on libcurl's multi interface; no call blocks on the
// network, so the main thread may make and drive sessions freely.
//
// The session holds its delegate until it is invalidated; a session that is never invalidated
// lives (with its worker thread) as long as someone holds it. Dropping the last reference to a
// session without invalidating it cancels its tasks without further callbacks.
class URLSession : public std::enable_shared_from_this<URLSession> {
  struct Passkey {};

 public:
  // A new serial queue is made when delegateQueue is null.
  static std::shared_ptr<URLSession> sessionWithConfiguration(
      URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
      std::shared_ptr<DispatchQueue> delegateQueue = nullptr);

  URLSession(Passkey, URLSessionConfiguration configuration,
             std::shared_ptr<URLSessionDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
  ~URLSession();
  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

  const URLSessionConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<DispatchQueue>& delegateQueue() const { return delegateQueue_; }
  std::shared_ptr<URLSessionDelegate> delegate() const;
  std::string sessionDescription() const;
  void setSessionDescription(std::string description);

  // Tasks start suspended. After invalidation every maker raises "NSGenericException".
  std::shared_ptr<URLSessionTask> dataTaskWithRequest(const URLRequest& request);
  std::shared_ptr<URLSessionTask> uploadTaskWithRequestFromData(const URLRequest& request,
                                                                 Data body);
  std::shared_ptr<URLSessionTask> uploadTaskWithRequestFromFile(const URLRequest& request,
                                                                 const URL& fileURL);
  // The body comes from the delegate's needNewBodyStream.
  std::shared_ptr<URLSessionTask> uploadTaskWithStreamedRequest(const URLRequest& request);
  std::shared_ptr<URLSessionTask> downloadTaskWithRequest(const URLRequest& request);

  // Lets running tasks finish, then invalidates; new tasks are refused at once.
  void finishTasksAndInvalidate();
  // Cancels every task and invalidates.
  void invalidateAndCancel();
  // The tasks not yet completed, on the delegate queue.
  void getAllTasks(std::function<void(std::vector<std::shared_ptr<URLSessionTask>>)> completion);

  // Posts a block of a task to the delegate queue; dropped when the task no longer delivers.
  // The completion uses deliverCompletion, which silences the task for good.
  void deliver(const std::shared_ptr<URLSessionTask>& task,
               std::function<void(URLSessionDelegate&)> callback);
  void deliverCompletion(const std::shared_ptr<URLSessionTask>& task, std::optional<Error> error);

 private:
  friend class URLSessionTask;
  friend class URLSessionWorker;

  std::shared_ptr<URLSessionTask> makeTask(URLSessionTask::Kind kind, const URLRequest& request,
                                           int bodySource);
  void resumeTask(const std::shared_ptr<URLSessionTask>& task);
  void cancelTask(const std::shared_ptr<URLSessionTask>& task, bool produceResumeData,
                  std::function<void(std::optional<Data>)> resumeDataCompletion);
  void taskDidComplete(const std::shared_ptr<URLSessionTask>& task);
  void invalidateIfDone();

  const URLSessionConfiguration configuration_;
  const std::shared_ptr<DispatchQueue> delegateQueue_;
  std::unique_ptr<URLSessionWorker> worker_;

  mutable std::mutex mutex_;
  std::shared_ptr<URLSessionDelegate> delegate_;
  std::string description_;
  uint64_t nextIdentifier_ = 1;
  bool invalidating_ = false;
  bool invalidated_ = false;
  std::vector<std::shared_ptr<URLSessionTask>> tasks_;
};

}  // namespace platform

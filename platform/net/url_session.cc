/*
 * Creates sessions and their tasks, and routes every delegate callback through the session's
 * serial delegate queue. Each task maker registers the task in tasks_ under mutex_; resumeTask and
 * cancelTask change a task's state under the task's own mutex and then hand it to the worker,
 * which reports back through deliver and deliverCompletion. The block posted by deliverCompletion
 * runs taskDidComplete on the delegate queue, which drops the task, may tell a background
 * session's delegate its events are done, and calls invalidateIfDone. finishTasksAndInvalidate and
 * invalidateAndCancel queue the same check, so didBecomeInvalidWithError follows the completion of
 * every started task.
 */
#include "platform/net/url_session.h"

#include <algorithm>

#include "platform/foundation/exception.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session_worker.h"

namespace platform {

namespace {

// Stands in when a session was made without a delegate: every decision takes its default.
class DefaultURLSessionDelegate : public URLSessionDelegate {};

}  // namespace

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
    std::shared_ptr<DispatchQueue> delegateQueue) {
  if (!delegateQueue) delegateQueue = DispatchQueue::createSerial("platform.URLSession.delegate");
  if (!delegate) delegate = std::make_shared<DefaultURLSessionDelegate>();
  auto session = std::make_shared<URLSession>(Passkey{}, std::move(configuration),
                                              std::move(delegate), std::move(delegateQueue));
  // The worker is made only once the shared_ptr exists, because it is handed the session itself,
  // which the constructor could not supply.
  session->worker_ = std::make_unique<URLSessionWorker>(session, session->configuration_);
  return session;
}

URLSession::URLSession(Passkey, URLSessionConfiguration configuration,
                       std::shared_ptr<URLSessionDelegate> delegate,
                       std::shared_ptr<DispatchQueue> queue)
    : configuration_(std::move(configuration)),
      delegateQueue_(std::move(queue)),
      delegate_(std::move(delegate)) {}

URLSession::~URLSession() {
  // The worker drops its transfers; tasks still held elsewhere stay silent from now on.
  std::lock_guard lock(mutex_);
  // Setting cancelled_ makes every deliver block already queued for these tasks return without
  // calling the delegate.
  for (const auto& task : tasks_) task->cancelled_ = true;
}

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

std::string URLSession::sessionDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void URLSession::setSessionDescription(std::string description) {
  std::lock_guard lock(mutex_);
  description_ = std::move(description);
}

std::shared_ptr<URLSessionTask> URLSession::makeTask(URLSessionTask::Kind kind,
                                                     const URLRequest& request, int bodySource) {
  std::lock_guard lock(mutex_);
  // Checked under the same lock that finishTasksAndInvalidate and invalidateAndCancel set it
  // under, so no task can slip in once invalidation has begun.
  if (invalidating_) {
    throw Exception("NSGenericException", "Task created in a session that has been invalidated");
  }
  // Identifiers start at 1 and rise by one for each task of this session, resume-data downloads
  // included.
  auto task = std::shared_ptr<URLSessionTask>(
      new URLSessionTask(weak_from_this(), nextIdentifier_++, kind, request,
                         static_cast<URLSessionTask::BodySource>(bodySource)));
  tasks_.push_back(task);
  return task;
}

std::shared_ptr<URLSessionTask> URLSession::dataTaskWithRequest(const URLRequest& request) {
  auto source =
      request.httpBody ? URLSessionTask::BodySource::Bytes : URLSessionTask::BodySource::None;
  auto task = makeTask(URLSessionTask::Kind::Data, request, static_cast<int>(source));
  // The request's body is copied into the task, so changing the request afterwards does not change
  // what is sent.
  if (request.httpBody) task->bodyBytes_ = *request.httpBody;
  return task;
}

std::shared_ptr<URLSessionTask> URLSession::uploadTaskWithRequestFromData(const URLRequest& request,
                                                                          Data body) {
  auto task = makeTask(URLSessionTask::Kind::Upload, request,
                       static_cast<int>(URLSessionTask::BodySource::Bytes));
  task->bodyBytes_ = std::move(body);
  return task;
}

std::shared_ptr<URLSessionTask> URLSession::uploadTaskWithRequestFromFile(const URLRequest& request,
                                                                          const URL& fileURL) {
  auto task = makeTask(URLSessionTask::Kind::Upload, request,
                       static_cast<int>(URLSessionTask::BodySource::File));
  // A URL without a file path leaves the path empty.
  task->bodyFilePath_ = fileURL.filePath().value_or("");
  return task;
}

std::shared_ptr<URLSessionTask> URLSession::uploadTaskWithStreamedRequest(
    const URLRequest& request) {
  return makeTask(URLSessionTask::Kind::Upload, request,
                  static_cast<int>(URLSessionTask::BodySource::Stream));
}

std::shared_ptr<URLSessionTask> URLSession::downloadTaskWithRequest(const URLRequest& request) {
  return makeTask(URLSessionTask::Kind::Download, request,
                  static_cast<int>(URLSessionTask::BodySource::None));
}

std::shared_ptr<URLSessionTask> URLSession::downloadTaskWithResumeData(const Data& resumeData) {
  auto resume = DownloadResumeData::decode(resumeData);
  // Resume data that does not decode gives no task rather than an exception; no task is registered
  // in that case.
  if (!resume) return nullptr;
  auto task = makeTask(URLSessionTask::Kind::Download, URLRequest(resume->url),
                       static_cast<int>(URLSessionTask::BodySource::None));
  task->resume_ = std::move(resume);
  return task;
}

void URLSession::resumeTask(const std::shared_ptr<URLSessionTask>& task) {
  {
    std::lock_guard lock(task->mutex_);
    // A task starts at most once: a second resume, or a resume after cancel has moved the state
    // away from Suspended, returns here without reaching the worker.
    if (task->started_ || task->state_ != URLSessionTaskState::Suspended) return;
    task->started_ = true;
    task->state_ = URLSessionTaskState::Running;
  }
  worker_->startTask(task);
}

void URLSession::cancelTask(const std::shared_ptr<URLSessionTask>& task, bool produceResumeData,
                            std::function<void(std::optional<Data>)> resumeDataCompletion) {
  {
    std::lock_guard lock(task->mutex_);
    // Cancelling twice, or after completion, does nothing; a task still suspended is cancelled
    // through the worker too.
    if (task->state_ == URLSessionTaskState::Completed ||
        task->state_ == URLSessionTaskState::Canceling) {
      return;
    }
    task->state_ = URLSessionTaskState::Canceling;
  }
  // From here on, callbacks already queued for the task are dropped: the completion is the only
  // one still to come.
  task->cancelled_ = true;
  worker_->cancelTask(task, produceResumeData, std::move(resumeDataCompletion));
}

void URLSession::deliver(const std::shared_ptr<URLSessionTask>& task,
                         std::function<void(URLSessionDelegate&)> callback) {
  // Once the completion is queued nothing else is posted, so the completion stays the task's last
  // callback.
  if (task->completionQueued_) return;
  auto self = shared_from_this();
  delegateQueue_->async([self, task, callback = std::move(callback)] {
    if (task->cancelled_) return;
    // After invalidation delegate() is null, so blocks still queued then call nothing.
    if (auto delegate = self->delegate()) callback(*delegate);
  });
}

void URLSession::deliverCompletion(const std::shared_ptr<URLSessionTask>& task,
                                   std::optional<Error> error) {
  {
    std::lock_guard lock(task->mutex_);
    // Only the first completion counts; its error is stored before the block is posted, so the
    // task already reports it.
    if (task->state_ == URLSessionTaskState::Completed) return;
    task->state_ = URLSessionTaskState::Completed;
    task->error_ = error;
  }
  task->completionQueued_ = true;
  auto self = shared_from_this();
  delegateQueue_->async([self, task, error = std::move(error)] {
    if (auto delegate = self->delegate()) delegate->didCompleteWithError(*self, task, error);
    self->taskDidComplete(task);
  });
}

void URLSession::taskDidComplete(const std::shared_ptr<URLSessionTask>& task) {
  bool eventsFinished = false;
  {
    std::lock_guard lock(mutex_);
    // Lock order here is session mutex, then each task's mutex.
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
    // A task made but never resumed holds no events: it does not keep the session's events
    // from finishing.
    eventsFinished = configuration_.identifier.has_value() &&
                     std::none_of(tasks_.begin(), tasks_.end(), [](const auto& held) {
                       std::lock_guard taskLock(held->mutex_);
                       return held->started_;
                     });
  }
  // Runs on the delegate queue right after the completion it follows, so the delegate hears it
  // before the session can become invalid.
  if (eventsFinished) {
    if (auto delegate = this->delegate()) delegate->didFinishEventsForBackgroundURLSession(*this);
  }
  // Runs after every completion, so a session that is being invalidated is let go as soon as its
  // last started task is done.
  invalidateIfDone();
}

void URLSession::invalidateIfDone() {
  std::shared_ptr<URLSessionDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    // invalidated_ makes the invalid callback come at most once, however many completions and
    // queued checks call this.
    if (!invalidating_ || invalidated_) return;
    // Only tasks that were started keep a finishing session alive; one never resumed would hold
    // it for ever.
    bool running = std::any_of(tasks_.begin(), tasks_.end(), [](const auto& task) {
      std::lock_guard taskLock(task->mutex_);
      return task->started_;
    });
    if (running) return;
    invalidated_ = true;
    // Moving the delegate out releases the session's hold on it and makes later delegate() calls
    // return null.
    delegate = std::move(delegate_);
  }
  auto self = shared_from_this();
  delegateQueue_->async([self, delegate] {
    if (delegate) delegate->didBecomeInvalidWithError(*self, std::nullopt);
  });
}

void URLSession::finishTasksAndInvalidate() {
  {
    std::lock_guard lock(mutex_);
    // Also stops a later invalidateAndCancel, since both share invalidating_.
    if (invalidating_) return;
    invalidating_ = true;
  }
  // The check runs on the delegate queue, after completions already queued there.
  auto self = shared_from_this();
  delegateQueue_->async([self] { self->invalidateIfDone(); });
}

void URLSession::invalidateAndCancel() {
  std::vector<std::shared_ptr<URLSessionTask>> tasks;
  {
    std::lock_guard lock(mutex_);
    if (invalidating_) return;
    invalidating_ = true;
    // The list is copied so that cancel runs without the session mutex held.
    tasks = tasks_;
  }
  for (const auto& task : tasks) {
    bool started;
    {
      std::lock_guard lock(task->mutex_);
      started = task->started_;
    }
    // Tasks never resumed are not cancelled; invalidateIfDone does not wait for them either.
    if (started) task->cancel();
  }
  auto self = shared_from_this();
  delegateQueue_->async([self] { self->invalidateIfDone(); });
}

void URLSession::getAllTasks(
    std::function<void(std::vector<std::shared_ptr<URLSessionTask>>)> completion) {
  auto self = shared_from_this();
  // The list is built on the delegate queue, so it leaves out tasks whose completion was delivered
  // before this block ran.
  delegateQueue_->async([self, completion = std::move(completion)] {
    std::vector<std::shared_ptr<URLSessionTask>> tasks;
    {
      std::lock_guard lock(self->mutex_);
      for (const auto& task : self->tasks_) {
        if (task->state() != URLSessionTaskState::Completed) tasks.push_back(task);
      }
    }
    completion(std::move(tasks));
  });
}

}  // namespace platform

/*
 * Implements URLSessionTask's public calls: resume and both cancels hand the task, as a shared
 * pointer, to its session, while the getters copy fields out under mutex_. The task holds its
 * session only weakly, so once the session is gone these calls do nothing.
 */
#include "platform/net/url_session_task.h"

#include "platform/net/url_session.h"

namespace platform {

// Members start in declaration order, so originalRequest_ copies the request before
// currentRequest_ takes it by move.
URLSessionTask::URLSessionTask(std::weak_ptr<URLSession> session, uint64_t identifier, Kind kind,
                               URLRequest request, BodySource bodySource)
    : session_(std::move(session)),
      identifier_(identifier),
      kind_(kind),
      originalRequest_(request),
      bodySource_(bodySource),
      currentRequest_(std::move(request)) {}

URLSessionTask::~URLSessionTask() = default;

void URLSessionTask::resume() {
  // shared_from_this needs the task to be owned by a shared_ptr.
  if (auto session = session_.lock()) session->resumeTask(shared_from_this());
}

void URLSessionTask::cancel() {
  if (auto session = session_.lock()) session->cancelTask(shared_from_this(), false, nullptr);
}

void URLSessionTask::cancelByProducingResumeData(
    std::function<void(std::optional<Data>)> completion) {
  if (auto session = session_.lock()) {
    // Only a download task asks for resume data; any other kind cancels with false.
    session->cancelTask(shared_from_this(), kind_ == Kind::Download, std::move(completion));
  }
}

URLSessionTaskState URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

URLRequest URLSessionTask::currentRequest() const {
  std::lock_guard lock(mutex_);
  return currentRequest_;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::optional<Error> URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string URLSessionTask::taskDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void URLSessionTask::setTaskDescription(std::string description) {
  std::lock_guard lock(mutex_);
  description_ = std::move(description);
}

}  // namespace platform

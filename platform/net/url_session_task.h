#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/net/http_url_response.h"
#include "platform/net/url_request.h"

namespace platform {

class URLSession;

enum class URLSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

// One transfer of a session: a data task (reply handed out in chunks), an upload task (body from
// bytes, a file or a stream supplied on demand) or a download task (reply written to a private
// temporary file). Tasks start suspended; resume() starts them. Any thread may call any method.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  enum class Kind { Data, Upload, Download };
  enum class BodySource { None, Bytes, File, Stream };

  static constexpr float kDefaultPriority = 0.5f;
  static constexpr float kLowPriority = 0.25f;
  static constexpr float kHighPriority = 0.75f;

  ~URLSessionTask();

  Kind kind() const { return kind_; }
  uint64_t taskIdentifier() const { return identifier_; }

  void resume();
  // Ends the task: it completes with the cancelled error (-999), and no callback of the task
  // runs after cancel() returns except that completion.
  void cancel();
  // For a download task: cancels and hands the resume data to the block on the delegate queue,
  // before the completion. Downloads here always restart from the beginning, so the block gets
  // nothing.
  void cancelByProducingResumeData(std::function<void(std::optional<Data>)> completion);

  URLSessionTaskState state() const;
  const URLRequest& originalRequest() const { return originalRequest_; }
  URLRequest currentRequest() const;
  std::optional<HTTPURLResponse> response() const;
  std::optional<Error> error() const;

  int64_t countOfBytesSent() const { return bytesSent_; }
  int64_t countOfBytesReceived() const { return bytesReceived_; }
  // -1 when unknown.
  int64_t countOfBytesExpectedToSend() const { return bytesExpectedToSend_; }
  int64_t countOfBytesExpectedToReceive() const { return bytesExpectedToReceive_; }

  float priority() const { return priority_; }
  void setPriority(float priority) { priority_ = priority; }
  std::string taskDescription() const;
  void setTaskDescription(std::string description);


 private:
  friend class URLSession;
  friend class URLSessionWorker;
  friend class URLTransfer;

  URLSessionTask(std::weak_ptr<URLSession> session, uint64_t identifier, Kind kind,
                 URLRequest request, BodySource bodySource);

  std::weak_ptr<URLSession> session_;
  const uint64_t identifier_;
  const Kind kind_;
  const URLRequest originalRequest_;
  const BodySource bodySource_;
  // For BodySource::Bytes and File.
  Data bodyBytes_;
  std::string bodyFilePath_;

  mutable std::mutex mutex_;
  URLSessionTaskState state_ = URLSessionTaskState::Suspended;
  bool started_ = false;
  URLRequest currentRequest_;
  std::optional<HTTPURLResponse> response_;
  std::optional<Error> error_;
  std::string description_;

  std::atomic<int64_t> bytesSent_{0};
  std::atomic<int64_t> bytesReceived_{0};
  std::atomic<int64_t> bytesExpectedToSend_{-1};
  std::atomic<int64_t> bytesExpectedToReceive_{-1};
  std::atomic<float> priority_{kDefaultPriority};
  // Set by cancel(): callbacks queued for the delegate and not yet run are dropped.
  std::atomic<bool> cancelled_{false};
  // Set when the completion is queued: nothing is queued after it.
  std::atomic<bool> completionQueued_{false};
};

}  // namespace platform

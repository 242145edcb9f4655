#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/file_util.h"
#include "platform/net/url_error.h"

// The testing hook: a test block answers a fetch instead of the network, and the fetcher acts
// the transfer out. It drives its own session callbacks with the answer, as the session would
// deliver them for a transfer that brought that answer, so the owner's blocks run in the same
// order, on the same queues and with the same rules (after a stop, for a refused redirect or a
// cancelled challenge or response) as in a real one. Only the progress differs: it always comes
// in three steps.

using platform::Data;
using platform::DispatchQueue;
using platform::Error;
using platform::HTTPURLResponse;
using platform::URLSessionTask;

namespace {

std::mutex& GlobalTestBlockMutex() {
  static std::mutex mutex;
  return mutex;
}

KRVx_QXBSessionFetcher::TestBlock& GlobalTestBlockStorage() {
  static KRVx_QXBSessionFetcher::TestBlock block;
  return block;
}

// The body's bytes in a new private temporary file, as a session hands a finished download to
// its delegate; nothing when the file cannot be made or written.
std::optional<std::string> WriteTemporaryDownload(const Data& bytes, std::optional<Error>* error) {
  auto file = platform::Directories::createTemporaryFile("simulated-download", error);
  if (!file) return std::nullopt;
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(file->fd(), bytes.bytes() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = Error(platform::FileUtil::kErrorDomain, n < 0 ? errno : EIO);
      platform::FileUtil::removeFile(file->path());
      return std::nullopt;
    }
    written += static_cast<size_t>(n);
  }
  std::string path = file->path();
  if (!file->close()) {
    *error = Error(platform::FileUtil::kErrorDomain, EIO);
    platform::FileUtil::removeFile(path);
    return std::nullopt;
  }
  return path;
}

// One step of an acted-out transfer: it calls its argument to let the next one run.
using SimulationStep = std::function<void(std::function<void()>)>;

// Runs steps[index] and, once it lets go on, the next one on the queue, while the transfer is
// still the one the fetcher runs.
void RunSimulationSteps(std::shared_ptr<const std::vector<SimulationStep>> steps, size_t index,
                        std::shared_ptr<DispatchQueue> queue,
                        std::function<bool()> stillRunning) {
  if (index == steps->size() || !stillRunning()) return;
  (*steps)[index]([steps, index, queue, stillRunning] {
    queue->async([steps, index, queue, stillRunning] {
      RunSimulationSteps(steps, index + 1, queue, stillRunning);
    });
  });
}

}  // namespace

std::optional<Data> KRVx_QXBDataFromInputStream(platform::InputStream& stream,
                                                std::optional<Error>* error) {
  // The stream says when it has bytes again; the wait also wakes now and then, for a stream
  // that never says so.
  struct Readable {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
  };
  auto readable = std::make_shared<Readable>();
  stream.setReadableHandler([readable] {
    std::lock_guard lock(readable->mutex);
    readable->ready = true;
    readable->changed.notify_all();
  });
  platform::MutableData bytes;
  uint8_t buffer[512];
  std::optional<Data> result;
  while (true) {
    auto read = stream.read(buffer, sizeof buffer);
    if (read.status == platform::InputStream::Status::Bytes) {
      bytes.append(buffer, read.length);
      continue;
    }
    if (read.status == platform::InputStream::Status::End) {
      result = bytes.toData();
      break;
    }
    if (read.status == platform::InputStream::Status::Failed) {
      // The error a session reports for a body stream that failed.
      if (error) *error = platform::MakeURLError(platform::kURLErrorRequestBodyStreamExhausted);
      break;
    }
    std::unique_lock lock(readable->mutex);
    readable->changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return readable->ready; });
    readable->ready = false;
  }
  stream.setReadableHandler(nullptr);
  return result;
}

void KRVx_QXBSessionFetcher::setGlobalTestBlock(TestBlock block) {
  std::lock_guard lock(GlobalTestBlockMutex());
  GlobalTestBlockStorage() = std::move(block);
}

KRVx_QXBSessionFetcher::TestBlock KRVx_QXBSessionFetcher::globalTestBlock() {
  std::lock_guard lock(GlobalTestBlockMutex());
  return GlobalTestBlockStorage();
}

bool KRVx_QXBSessionFetcher::isSimulating(const std::shared_ptr<URLSessionTask>& task) {
  // A stop clears the task and a retry makes a new one: either ends this transfer unheard, as
  // the session drops the callbacks of a cancelled task.
  std::lock_guard lock(mutex_);
  return isUsingTestBlock_ && sessionTask_ == task;
}

void KRVx_QXBSessionFetcher::simulateFetchForTestBlock() {
  TestBlock block;
  std::shared_ptr<URLSessionTask> task;
  {
    std::lock_guard lock(mutex_);
    block = testBlock_;
    task = sessionTask_;
  }
  if (!block || !task) return;
  auto self = shared_from_this();
  auto answered = std::make_shared<std::atomic<bool>>(false);
  block(self, [self, task, answered](std::optional<HTTPURLResponse> response,
                                     std::optional<Data> data, std::optional<Error> error) {
    // A transfer brings one answer: a second one is not heard.
    if (answered->exchange(true) || !self->isSimulating(task)) return;
    if (!response && !data && !error) {
      // The hook declines: the real request goes out.
      {
        std::lock_guard lock(self->mutex_);
        self->testBlock_ = nullptr;
        self->isUsingTestBlock_ = false;
      }
      task->resume();
      return;
    }
    std::shared_ptr<DispatchQueue> queue = self->sessionDelegateQueue();
    self->obtainBodyForTestBlock(
        [self, task, queue, response, data, error](Data body) {
          queue->async([self, task, body, response, data, error] {
            self->simulateDataCallbacksForTestBlock(task, body, response, data, error);
          });
        },
        [self, task, queue](Error failure) {
          queue->async([self, task, failure] { self->completeSimulatedAttempt(task, failure); });
        });
  });
}

void KRVx_QXBSessionFetcher::obtainBodyForTestBlock(std::function<void(Data)> simulate,
                                                    std::function<void(Error)> fail) {
  BodyStreamProvider provider;
  std::optional<platform::URL> bodyFile;
  Data body;
  {
    std::lock_guard lock(mutex_);
    provider = bodyStreamProvider_;
    bodyFile = bodyFileURL_;
    if (bodyData_) {
      body = *bodyData_;
    } else if (request_ && request_->httpBody) {
      body = *request_->httpBody;
    }
  }
  if (provider) {
    // The body is asked for as a session asks for it, then read to its end off the callback
    // queue: a stream may be fed from there.
    invokeOnCallbackQueue(false, [provider, simulate, fail] {
      provider([simulate, fail](std::shared_ptr<platform::InputStream> stream) {
        DispatchQueue::global(platform::DispatchQueuePriority::High)->async([stream, simulate, fail] {
          if (!stream) {
            simulate(Data());
            return;
          }
          std::optional<Error> streamError;
          if (auto bytes = KRVx_QXBDataFromInputStream(*stream, &streamError)) {
            simulate(*bytes);
          } else {
            fail(streamError.value_or(
                platform::MakeURLError(platform::kURLErrorRequestBodyStreamExhausted)));
          }
        });
      });
    });
    return;
  }
  if (bodyFile) {
    std::optional<Error> readError;
    auto path = bodyFile->filePath();
    auto bytes =
        path ? platform::FileUtil::readRegularFile(*path, &readError, SIZE_MAX) : std::nullopt;
    if (!bytes) {
      fail(readError.value_or(platform::MakeURLError(platform::kURLErrorFileDoesNotExist)));
      return;
    }
    body = *bytes;
  }
  simulate(body);
}

void KRVx_QXBSessionFetcher::simulateByteTransferReportWithDataLength(
    int64_t length, const TransferProgressBlock& report) {
  // Three steps of about a third each.
  int64_t step = length / 3 + 1;
  for (int64_t total = 0; total < length;) {
    int64_t chunk = std::min(step, length - total);
    total += chunk;
    report(chunk, total, length);
  }
}

void KRVx_QXBSessionFetcher::simulateDataCallbacksForTestBlock(
    const std::shared_ptr<URLSessionTask>& task, Data bodyData,
    std::optional<HTTPURLResponse> response, std::optional<Data> responseData,
    std::optional<Error> error) {
  auto self = shared_from_this();
  std::shared_ptr<platform::URLSession> session;
  std::shared_ptr<DispatchQueue> queue;
  bool hasRedirectBlock, hasChallengeBlock;
  std::optional<platform::URL> url;
  {
    std::lock_guard lock(mutex_);
    session = session_;
    queue = sessionDelegateQueue_;
    hasRedirectBlock = static_cast<bool>(willRedirectBlock_);
    hasChallengeBlock = static_cast<bool>(challengeBlock_);
    if (request_) url = request_->url;
    // The answer stands in for the response the task would have.
    if (response) response_ = response;
  }
  if (!isSimulating(task)) return;
  if (!session) {
    // The session became invalid under the task, which a session cancels.
    completeSimulatedAttempt(task, platform::MakeURLError(platform::kURLErrorCancelled,
                                                          url ? &*url : nullptr));
    return;
  }
  const bool isDownload = task->kind() == URLSessionTask::Kind::Download;

  // Each step runs on the delegate queue once the one before it was answered; a step calls
  // next to go on, or ends the transfer itself.
  using Next = std::function<void()>;
  std::vector<SimulationStep> steps;
  auto cancelUnless = [self, task, queue, url](bool cancelled, const Next& next) {
    if (!cancelled) {
      next();
      return;
    }
    queue->async([self, task, url] {
      self->completeSimulatedAttempt(
          task, platform::MakeURLError(platform::kURLErrorCancelled, url ? &*url : nullptr));
    });
  };

  // The body goes out before any answer comes back.
  steps.push_back([self, session, task, bodyData](Next next) {
    self->simulateByteTransferReportWithDataLength(
        static_cast<int64_t>(bodyData.size()),
        [&](int64_t bytes, int64_t total, int64_t expected) {
          self->didSendBodyData(*session, task, bytes, total, expected);
        });
    next();
  });
  if (response && hasRedirectBlock) {
    // A refused redirect leaves the redirect response as the final one, which the answer is
    // already: either way the transfer goes on with it.
    steps.push_back([self, session, task, response](Next next) {
      URLRequest proposed = self->request().value_or(URLRequest());
      self->willPerformHTTPRedirection(*session, task, *response, std::move(proposed),
                                       [next](std::optional<URLRequest>) { next(); });
    });
  }
  if (hasChallengeBlock && url) {
    steps.push_back([self, session, task, url, cancelUnless](Next next) {
      platform::URLAuthenticationChallenge challenge;
      challenge.protectionSpace.host = url->host();
      challenge.protectionSpace.port = url->effectivePort().value_or(0);
      challenge.protectionSpace.protocol = url->scheme();
      self->didReceiveChallenge(
          *session, task, challenge,
          [cancelUnless, next](platform::AuthChallengeDisposition disposition,
                               std::optional<platform::URLCredential>) {
            cancelUnless(disposition == platform::AuthChallengeDisposition::CancelAuthenticationChallenge,
                         next);
          });
    });
  }
  if (response && !isDownload) {
    steps.push_back([self, session, task, response, cancelUnless](Next next) {
      self->didReceiveResponse(*session, task, *response,
                               [cancelUnless, next](platform::ResponseDisposition disposition) {
                                 cancelUnless(disposition == platform::ResponseDisposition::Cancel,
                                              next);
                               });
    });
  }
  if (response && isDownload) {
    steps.push_back([self, session, task, responseData](Next next) {
      Data bytes = responseData.value_or(Data());
      self->simulateByteTransferReportWithDataLength(
          static_cast<int64_t>(bytes.size()), [&](int64_t written, int64_t total, int64_t expected) {
            self->didWriteData(*session, task, written, total, expected);
          });
      std::optional<Error> fileError;
      auto path = WriteTemporaryDownload(bytes, &fileError);
      if (!path) {
        std::lock_guard lock(self->mutex_);
        self->downloadFinishedError_ = fileError;
        next();
        return;
      }
      self->didFinishDownloadingToURL(*session, task, platform::URL::fileURLWithPath(*path));
      // Moved to the destination when the answer was a success; left behind otherwise.
      platform::FileUtil::removeFile(*path);
      next();
    });
  }
  if (responseData && !responseData->empty() && !isDownload) {
    steps.push_back([self, responseData](Next next) {
      std::lock_guard lock(self->mutex_);
      int64_t length = static_cast<int64_t>(responseData->size());
      if (self->accumulateDataBlock_) {
        // Streamed replies keep a count, never the bytes, and report no progress.
        self->downloadedLength_ += length;
        auto accumulate = self->accumulateDataBlock_;
        self->invokeOnCallbackQueue(false, [accumulate, responseData] { accumulate(*responseData); });
        next();
        return;
      }
      if (self->userStoppedFetching_) return;
      self->downloadedData_ = platform::MutableData(*responseData);
      self->downloadedLength_ = length;
      self->simulateByteTransferReportWithDataLength(length, [&](int64_t bytes, int64_t total, int64_t) {
        self->invokeOnCallbackQueue(false, [self, bytes, total] {
          ReceivedProgressBlock block;
          {
            std::lock_guard lock(self->mutex_);
            block = self->receivedProgressBlock_;
          }
          if (block) block(bytes, total);
        });
      });
      next();
    });
  }
  if (response && !isDownload) {
    steps.push_back([self, session, task, response](Next next) {
      self->willCacheResponse(*session, task, *response,
                              [next](std::optional<HTTPURLResponse>) { next(); });
    });
  }

  // The end of the attempt, as the session's completion would bring it.
  steps.push_back([self, error, bodyLength = static_cast<int64_t>(bodyData.size())](Next) {
    if (error && (error->code < 200 || error->code > 399)) {
      int status = static_cast<int>(error->code);
      self->shouldRetryNow(status, error, false,
                           [self, error](bool retry) { self->finishWithError(error, retry); });
      return;
    }
    {
      std::lock_guard lock(self->mutex_);
      self->bodyLength_ = bodyLength;
    }
    self->finishWithError(std::nullopt, false);
  });
  RunSimulationSteps(std::make_shared<const std::vector<SimulationStep>>(std::move(steps)), 0,
                     queue, [self, task] { return self->isSimulating(task); });
}

void KRVx_QXBSessionFetcher::completeSimulatedAttempt(const std::shared_ptr<URLSessionTask>& task,
                                                      std::optional<Error> sessionError) {
  // A failure of the transfer itself, taken as the session's error at the end of a task.
  if (!isSimulating(task)) return;
  auto self = shared_from_this();
  shouldRetryNow(statusCode(), sessionError,
                 false, [self, sessionError](bool retry) { self->finishWithError(sessionError, retry); });
}

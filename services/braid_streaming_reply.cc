#include "services/braid_streaming_reply.h"

#include "platform/foundation/dispatch_queue.h"

KRVBRAIDStreamingReply::KRVBRAIDStreamingReply(
    std::shared_ptr<platform::DispatchGroup> group,
    const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher, double idleLimitSeconds)
    : group_(std::move(group)), fetcher_(fetcher), source_(idleLimitSeconds) {}

void KRVBRAIDStreamingReply::startWithHandler(Handler handler) {
  std::shared_ptr<KRVx_QXBSessionFetcher> fetcher = fetcher_.lock();
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  if (!fetcher) {
    fetchCompleted(platform::Error(KRVx_kQXBSessionFetcherErrorDomain,
                                   kKRVx_QXBSessionFetcherErrorDownloadFailed));
    return;
  }
  // The fetcher keeps the reply alive through its blocks until the fetch is over.
  auto self = shared_from_this();
  fetcher->setAccumulateDataBlock([self](std::optional<platform::Data> chunk) {
    // Nothing means a second response replaced the first; its bytes never reached a reader
    // that could take them back, so the stream simply goes on.
    if (chunk) self->accumulateFetchedData(*chunk);
  });
  fetcher->beginFetchWithCompletionHandler(
      [self](std::optional<platform::Data>, std::optional<platform::Error> error) {
        self->fetchCompleted(std::move(error));
      });
}

void KRVBRAIDStreamingReply::accumulateFetchedData(const platform::Data& chunk) {
  bool first;
  {
    std::lock_guard lock(mutex_);
    if (sawError_) return;
    first = !sawChunk_;
    sawChunk_ = true;
  }
  source_.AddData(chunk);
  if (!first) return;
  std::optional<platform::Error> error;
  if (std::shared_ptr<KRVx_QXBSessionFetcher> fetcher = fetcher_.lock()) {
    const int status = fetcher->statusCode();
    if (status >= 300) {
      platform::Value info = platform::Value::Dictionary();
      if (!chunk.empty()) info.set(KRVx_kQXBSessionFetcherStatusDataKey, chunk);
      error = platform::Error(KRVx_kQXBSessionFetcherStatusDomain, status, std::move(info));
      std::lock_guard lock(mutex_);
      sawError_ = true;
    }
  }
  startReader(std::move(error));
}

void KRVBRAIDStreamingReply::fetchCompleted(std::optional<platform::Error> error) {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    if (error) sawError_ = true;
  }
  source_.FinishAdding(error.has_value());
  startReader(std::move(error));
  completion_.signal();
}

void KRVBRAIDStreamingReply::startReader(std::optional<platform::Error> error) {
  // The last chunk and the end of the fetch may be in before the reader runs, and the fetcher
  // is let go once the fetch is over: what the reader needs of the response is taken now.
  std::optional<platform::HTTPHeaderFields> headers;
  if (std::shared_ptr<KRVx_QXBSessionFetcher> fetcher = fetcher_.lock()) {
    headers = fetcher->responseHeaders();
  }
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    responseHeaders_ = std::move(headers);
    handler = std::move(handler_);
    handler_ = nullptr;
  }
  if (!handler) return;
  auto self = shared_from_this();
  group_->async(platform::DispatchQueue::global(),
                [self, handler = std::move(handler), error = std::move(error)] {
                  handler(self->input_, error, *self);
                });
}

std::optional<platform::HTTPHeaderFields> KRVBRAIDStreamingReply::responseHeaders() {
  std::lock_guard lock(mutex_);
  return responseHeaders_;
}

bool KRVBRAIDStreamingReply::waitForCompletionWithTimeout(double seconds) {
  if (seconds <= 0) {
    completion_.wait();
  } else if (!completion_.wait(seconds)) {
    return false;
  }
  // Let later waiters through as well.
  completion_.signal();
  return true;
}

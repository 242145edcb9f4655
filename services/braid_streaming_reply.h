#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/dispatch_group.h"
#include "platform/foundation/dispatch_semaphore.h"
#include "services/braid_data_input_provider.h"
#include "services/java_data_input.h"

// The reply of one POST, read while it arrives: the fetcher hands each chunk to the reply
// (on its callback queue) instead of collecting the body, and the reader runs once, on a
// global queue inside the connection's dispatch group, over the growing byte source. It starts
// with the first chunk, or with the fetch's end when no chunk came; an HTTP status of 300 or
// more starts it with the fetcher's status error. The response's headers are kept when the
// reader starts: the fetcher may be gone by the time the reader runs.
class KRVBRAIDStreamingReply : public std::enable_shared_from_this<KRVBRAIDStreamingReply> {
 public:
  using Handler =
      std::function<void(krvcore::utils::JavaDataInput& input, std::optional<platform::Error> error,
                         KRVBRAIDStreamingReply& reply)>;

  // idleLimitSeconds bounds each wait of the reader for more bytes.
  KRVBRAIDStreamingReply(std::shared_ptr<platform::DispatchGroup> group,
                         const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                         double idleLimitSeconds);

  // Begins the fetch.
  void startWithHandler(Handler handler);
  // Whether the fetch completed within the time-out (0 or less: no limit).
  bool waitForCompletionWithTimeout(double seconds);
  std::shared_ptr<KRVx_QXBSessionFetcher> fetcher() const { return fetcher_.lock(); }
  // The headers of the response as they stood when the reader started; none when no response
  // came.
  std::optional<platform::HTTPHeaderFields> responseHeaders();

 private:
  void accumulateFetchedData(const platform::Data& chunk);
  void fetchCompleted(std::optional<platform::Error> error);
  // Runs on the fetcher's callback queue, while the fetcher is alive.
  void startReader(std::optional<platform::Error> error);

  const std::shared_ptr<platform::DispatchGroup> group_;
  const std::weak_ptr<KRVx_QXBSessionFetcher> fetcher_;
  krvcore::braid::BRAIDDataInputProvider source_;
  krvcore::utils::JavaDataInput input_{&source_};
  platform::DispatchSemaphore completion_{0};

  std::mutex mutex_;
  Handler handler_;
  bool started_ = false;
  bool done_ = false;
  bool sawError_ = false;
  bool sawChunk_ = false;
  std::optional<platform::HTTPHeaderFields> responseHeaders_;
};

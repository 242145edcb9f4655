#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_service.h"
#include "platform/foundation/directories.h"

inline constexpr const char KRVx_kQXBSessionFetcherUploadLocationObtainedNotification[] =
    "kQXBSessionFetcherUploadLocationObtainedNotification";
// The chunk bytes could not be had: a range beyond the data, a provider that gave nothing, a
// file that could not be read.
enum : int64_t { kKRVx_QXBSessionFetcherErrorChunkUnavailable = -2 };
// The server ended the upload early: no location, or a cancelled or final status out of turn.
enum : int64_t { kKRVx_QXBSessionUploadFetcherPrematureFailure = 501 };

// Uploads a large body in chunks over the resumable upload protocol. Its own request is the
// start request, which announces the upload; the server answers with a location, and the body
// then goes there in PUT chunks, one chunk fetcher at a time. After a failure the fetcher asks
// the server how much it has and continues from there. Uploads can be paused, resumed and
// cancelled. Chunks hold at most 10,485,760 bytes, and a final chunk under 2,500 bytes is never
// sent alone: it joins the one before.
//
// Its requests are ordinary ones: a background session here ends with the process like any
// other, so an upload that must outlive one goes on from its location in the next.
class KRVx_QXBSessionUploadFetcher : public KRVx_QXBSessionFetcher {
 public:
  using DataProviderResponse = std::function<void(std::optional<Data>, std::optional<Error>)>;
  using DataProvider =
      std::function<void(int64_t offset, int64_t length, DataProviderResponse response)>;
  enum class UploadStatus : int { Unknown = 0, Active = 1, Final = 2, Cancelled = 3 };

  static constexpr int64_t kMaxChunkSize = 10'485'760;
  static constexpr int64_t kMinFinalChunkSize = 2500;

  static std::shared_ptr<KRVx_QXBSessionUploadFetcher> uploadFetcherWithRequest(
      URLRequest request, std::shared_ptr<KRVx_QXBSessionFetcherService> service);
  static std::shared_ptr<KRVx_QXBSessionUploadFetcher> uploadFetcherWithRequest(
      URLRequest request, std::string uploadMIMEType, int64_t chunkSize,
      std::shared_ptr<KRVx_QXBSessionFetcherService> service);
  // Continues an upload the server knows: it begins with an offset query.
  static std::shared_ptr<KRVx_QXBSessionUploadFetcher> uploadFetcherWithLocation(
      std::optional<platform::URL> location, std::string uploadMIMEType, int64_t chunkSize,
      std::shared_ptr<KRVx_QXBSessionFetcherService> service);
  static UploadStatus uploadStatusFromResponseHeaders(
      const std::optional<platform::HTTPHeaderFields>& headers);

  KRVx_QXBSessionUploadFetcher(std::optional<URLRequest> request,
                               std::optional<platform::URLSessionConfiguration> configuration);
  ~KRVx_QXBSessionUploadFetcher() override;

  void setLocationURL(std::optional<platform::URL> location, std::string uploadMIMEType,
                      int64_t chunkSize);

  // The source of the bytes, tried in the order provider, data, file URL, file handle.
  std::optional<Data> uploadData();
  void setUploadData(std::optional<Data> data);
  std::optional<platform::URL> uploadFileURL();
  void setUploadFileURL(std::optional<platform::URL> url);
  std::shared_ptr<platform::OpenFile> uploadFileHandle();
  void setUploadFileHandle(std::shared_ptr<platform::OpenFile> handle);
  // The provider is called with (offset, length, response) and calls response once, on any
  // thread. The length must be known: an upload of unknown length (-1) is refused at begin.
  void setUploadDataLength(int64_t length, DataProvider provider);
  int64_t uploadFileLength();
  void setUploadFileLength(int64_t length);
  std::string uploadMIMEType();
  void setUploadMIMEType(std::string type);
  int64_t chunkSize();
  void setChunkSize(int64_t size);
  // The whole body's length; -1 when unknown.
  int64_t fullUploadLength();
  std::optional<platform::URL> uploadLocationURL();
  int64_t currentOffset();

  // The caller's progress over the whole upload: (bytes just sent, bytes sent in all, total).
  void setSendProgressBlock(TransferProgressBlock block);

  void beginFetchWithCompletionHandler(CompletionHandler handler) override;
  void setCompletionHandler(CompletionHandler handler);
  void pauseFetching();
  void resumeFetching();
  bool isPaused();
  void stopFetching() override;
  void stopFetchReleasingCallbacks(bool shouldReleaseCallbacks) override;
  bool isFetching() override;
  bool waitForCompletionWithTimeout(double seconds) override;
  std::optional<platform::HTTPHeaderFields> responseHeaders() override;
  // The final chunk's status when there was one, else the start request's.
  int statusCode();
  // The fetcher on the wire: a chunk, query or cancel fetcher, or this one.
  std::shared_ptr<KRVx_QXBSessionFetcher> activeFetcher();
  std::shared_ptr<KRVx_QXBSessionFetcher> chunkFetcher();
  // The request of the last chunk fetcher started.
  std::optional<URLRequest> lastChunkRequest();

  bool shouldReleaseCallbacksUponCompletion() override { return false; }
  bool canFetchWithBackgroundSession() override { return false; }

  // The upload fetcher a chunk, query or cancel fetcher works for; null for other fetchers.
  static std::shared_ptr<KRVx_QXBSessionUploadFetcher> parentUploadFetcher(
      const KRVx_QXBSessionFetcher& fetcher);

 private:
  template <typename T>
  T locked(const T& field) {
    std::lock_guard lock(mutex_);
    return field;
  }
  // Stores a changed source and announces the new length in the start request.
  template <typename T>
  void setSource(T& field, T value) {
    std::lock_guard lock(mutex_);
    if (field == value) return;
    field = std::move(value);
    rebuildStartRequestHeaders();
  }
  void rebuildStartRequestHeaders();
  void startRequestFinished(std::optional<Data> data, std::optional<Error> error);
  void beginChunkFetches(std::optional<Data> data);
  void uploadNextChunkAtOffset(int64_t offset, const platform::Value& properties);
  void produceChunkBytes(int64_t offset, int64_t length, DataProviderResponse response);
  void startChunkFetcher(std::shared_ptr<KRVx_QXBSessionFetcher> fetcher, int64_t offset);
  std::shared_ptr<KRVx_QXBSessionFetcher> makeChunkFetcher(const platform::Value& properties,
                                                           bool isQuery);
  void chunkFetcherFinished(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                            std::optional<Data> data, std::optional<Error> error);
  void queryFetcherFinished(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                            std::optional<Data> data, std::optional<Error> error);
  using ChildFinished = void (KRVx_QXBSessionUploadFetcher::*)(
      const std::shared_ptr<KRVx_QXBSessionFetcher>&, std::optional<Data>, std::optional<Error>);
  void beginChildFetcher(const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher,
                         ChildFinished finished);
  void sendQueryForUploadOffset(const platform::Value& properties);
  void sendCancelUpload();
  // The properties of the fetcher destroyed, for the one that follows it.
  platform::Value destroyChunkFetcher();
  void finishWithData(std::optional<Data> data, std::optional<Error> error, bool forgetLocation);
  Error prematureFailure(const std::optional<Data>& data);
  int64_t fullUploadLengthUnsynchronized();
  std::string commentOrUpload();

  // Sources.
  std::optional<Data> uploadData_;
  std::optional<platform::URL> uploadFileURL_;
  std::shared_ptr<platform::OpenFile> uploadFileHandle_;
  DataProvider uploadDataProvider_;
  int64_t uploadFileLength_ = -1;
  std::string uploadMIMEType_;
  int64_t chunkSize_ = kMaxChunkSize;
  int64_t uploadGranularity_ = 0;

  // Progress of the upload.
  std::optional<platform::URL> uploadLocationURL_;
  int64_t currentOffset_ = 0;
  std::shared_ptr<KRVx_QXBSessionFetcher> chunkFetcher_;
  std::shared_ptr<KRVx_QXBSessionFetcher> fetcherInFlight_;
  bool selfInFlight_ = false;
  bool isPaused_ = false;
  bool isRestartedUpload_ = false;
  bool shouldInitiateOffsetQuery_ = false;
  bool subdataGenerating_ = false;
  int64_t initialBodyLength_ = 0;
  int64_t initialBodySent_ = 0;
  std::optional<platform::HTTPHeaderFields> recentChunkResponseHeaders_;
  int recentChunkStatusCode_ = -1;
  std::optional<URLRequest> lastChunkRequest_;
  // The chunk body written to a private temporary file, deleted when the chunk is done.
  std::optional<std::string> chunkBodyFilePath_;

  // The caller's callbacks.
  CompletionHandler delegateCompletionHandler_;
  std::shared_ptr<platform::DispatchQueue> delegateCallbackQueue_;
  TransferProgressBlock sendProgressBlock_;
};

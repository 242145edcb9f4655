/*
 * Runs a resumable, chunked upload on top of the base session fetcher. A start request, which is
 * this fetcher's own request rewritten with protocol headers, asks the server for an upload
 * location. Once the response has a location and is neither final nor cancelled, the bytes go out
 * as a series of PUT chunk fetchers, each carrying a command, an offset and a Content-Length; each
 * finished chunk advances currentOffset_ and starts the next. Errors and declined retries become a
 * query for how many bytes the server holds, and the upload resumes from there, while stopping
 * sends a cancel request. Bytes come from in-memory data, a file URL, an open handle or a caller
 * provider; shared state sits behind mutex_, and child fetchers reach their parent through a
 * global weak map.
 */
#include "fetcher/session_upload_fetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "fetcher/user_agent.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"

namespace {

using platform::Data;
using platform::Error;
using platform::HTTPHeaderFields;
using platform::Value;

// Header names exchanged with the server: requests carry protocol, command, content type, content
// length and offset, and responses carry status, location, chunk granularity and size received.
constexpr char kProtocolHeader[] = "X-Orvn-Upload-Protocol";
constexpr char kCommandHeader[] = "X-Orvn-Upload-Command";
constexpr char kContentTypeHeader[] = "X-Orvn-Upload-Content-Type";
constexpr char kContentLengthHeader[] = "X-Orvn-Upload-Content-Length";
constexpr char kOffsetHeader[] = "X-Orvn-Upload-Offset";
constexpr char kStatusHeader[] = "X-Orvn-Upload-Status";
constexpr char kLocationHeader[] = "X-Orvn-Upload-URL";
constexpr char kGranularityHeader[] = "X-Orvn-Upload-Chunk-Granularity";
constexpr char kSizeReceivedHeader[] = "X-Orvn-Upload-Size-Received";
// Appended to the start request's User-Agent; rebuildStartRequestHeaders searches for it first, so
// repeated rebuilds do not add it twice.
constexpr char kUserAgentMark[] = "(QXBSUF/1)";

// Chunk, query and cancel fetchers know their upload fetcher without holding it.
std::mutex gParentsMutex;
// Keyed by the raw child pointer and holding weak references, so the map never keeps an upload
// alive; entries leave through destroyChunkFetcher or the cancel request's completion.
std::map<const KRVx_QXBSessionFetcher*, std::weak_ptr<KRVx_QXBSessionUploadFetcher>> gParents;

// Assignment overwrites any earlier entry, so a child allocated at a reused address gets the new
// parent.
void LinkParent(const KRVx_QXBSessionFetcher* fetcher,
                std::weak_ptr<KRVx_QXBSessionUploadFetcher> parent) {
  std::lock_guard lock(gParentsMutex);
  gParents[fetcher] = std::move(parent);
}

void UnlinkParent(const KRVx_QXBSessionFetcher* fetcher) {
  std::lock_guard lock(gParentsMutex);
  gParents.erase(fetcher);
}

// Error used whenever chunk bytes cannot be produced; the text goes into userInfo under
// "description".
Error ChunkUnavailable(std::string description) {
  Value::Dictionary userInfo;
  userInfo["description"] = Value(std::move(description));
  return Error(KRVx_kQXBSessionFetcherErrorDomain, kKRVx_QXBSessionFetcherErrorChunkUnavailable,
               Value(std::move(userInfo)));
}

// Yields nullopt when the headers are absent, the header is missing or the trimmed text does not
// parse; for example, " 262144 " gives 262144.
std::optional<int64_t> HeaderNumber(const std::optional<HTTPHeaderFields>& headers,
                                    const char* name) {
  if (!headers) return std::nullopt;
  auto value = headers->value(name);
  if (!value) return std::nullopt;
  return platform::ParseInt64(platform::TrimWhitespace(*value));
}

// Reads length bytes at offset of an open file; nothing with the error when that fails.
std::optional<Data> ReadRange(int descriptor, int64_t offset, int64_t length, std::optional<Error>* error) {
  // The buffer is sized up front and filled in place, so a short read leaves no gap as long as the
  // loop completes.
  platform::MutableData bytes(static_cast<size_t>(length));
  int64_t done = 0;
  // pread may return fewer bytes than asked; each pass reads at offset + done, so a 10-byte
  // request served as 4 then 6 fills the buffer in order.
  while (done < length) {
    ssize_t n = pread(descriptor, bytes.mutableBytes() + done, static_cast<size_t>(length - done),
                      offset + done);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the range was filled, and a negative value is a real read
    // error; both abandon the whole chunk.
    if (n <= 0) {
      *error = ChunkUnavailable(n == 0 ? "file ended before the chunk"
                                       : platform::StringPrintf("read failed: errno %d", errno));
      return std::nullopt;
    }
    done += n;
  }
  return bytes.take();
}

}  // namespace

// Creation.

std::shared_ptr<KRVx_QXBSessionUploadFetcher> KRVx_QXBSessionUploadFetcher::uploadFetcherWithRequest(
    URLRequest request, std::shared_ptr<KRVx_QXBSessionFetcherService> service) {
  // With a service, the service creates the fetcher; otherwise a standalone fetcher with no
  // session configuration is made.
  if (service) return service->fetcherWithRequestOfClass<KRVx_QXBSessionUploadFetcher>(std::move(request));
  return std::make_shared<KRVx_QXBSessionUploadFetcher>(std::move(request), std::nullopt);
}

std::shared_ptr<KRVx_QXBSessionUploadFetcher> KRVx_QXBSessionUploadFetcher::uploadFetcherWithRequest(
    URLRequest request, std::string uploadMIMEType, int64_t chunkSize,
    std::shared_ptr<KRVx_QXBSessionFetcherService> service) {
  auto fetcher = uploadFetcherWithRequest(std::move(request), std::move(service));
  // A null location clears isRestartedUpload_, so beginFetchWithCompletionHandler sends the start
  // request first.
  fetcher->setLocationURL(std::nullopt, std::move(uploadMIMEType), chunkSize);
  return fetcher;
}

std::shared_ptr<KRVx_QXBSessionUploadFetcher> KRVx_QXBSessionUploadFetcher::uploadFetcherWithLocation(
    std::optional<platform::URL> location, std::string uploadMIMEType, int64_t chunkSize,
    std::shared_ptr<KRVx_QXBSessionFetcherService> service) {
  // There is no start request here, so rebuildStartRequestHeaders has nothing to rewrite; with a
  // location set, beginning skips straight to an offset query.
  std::shared_ptr<KRVx_QXBSessionUploadFetcher> fetcher =
      service ? service->fetcherWithRequestOfClass<KRVx_QXBSessionUploadFetcher>(std::nullopt)
              : std::make_shared<KRVx_QXBSessionUploadFetcher>(std::nullopt, std::nullopt);
  fetcher->setLocationURL(std::move(location), std::move(uploadMIMEType), chunkSize);
  return fetcher;
}

// Matching ignores case; missing headers or any other text give Unknown, which callers treat as
// neither final nor cancelled.
KRVx_QXBSessionUploadFetcher::UploadStatus KRVx_QXBSessionUploadFetcher::uploadStatusFromResponseHeaders(
    const std::optional<HTTPHeaderFields>& headers) {
  auto value = headers ? headers->value(kStatusHeader) : std::nullopt;
  if (!value) return UploadStatus::Unknown;
  if (platform::EqualsIgnoringASCIICase(*value, "active")) return UploadStatus::Active;
  if (platform::EqualsIgnoringASCIICase(*value, "final")) return UploadStatus::Final;
  if (platform::EqualsIgnoringASCIICase(*value, "cancelled")) return UploadStatus::Cancelled;
  return UploadStatus::Unknown;
}

KRVx_QXBSessionUploadFetcher::KRVx_QXBSessionUploadFetcher(
    std::optional<URLRequest> request, std::optional<platform::URLSessionConfiguration> configuration)
    : KRVx_QXBSessionFetcher(std::move(request), std::move(configuration)) {}

KRVx_QXBSessionUploadFetcher::~KRVx_QXBSessionUploadFetcher() {
  // Removes a temporary chunk body file that is still recorded when the upload goes away.
  if (chunkBodyFilePath_) unlink(chunkBodyFilePath_->c_str());
}

// Returns nullptr once the child has been unlinked or the upload has been destroyed, because the
// weak reference no longer locks.
std::shared_ptr<KRVx_QXBSessionUploadFetcher> KRVx_QXBSessionUploadFetcher::parentUploadFetcher(
    const KRVx_QXBSessionFetcher& fetcher) {
  std::lock_guard lock(gParentsMutex);
  auto found = gParents.find(&fetcher);
  return found == gParents.end() ? nullptr : found->second.lock();
}

void KRVx_QXBSessionUploadFetcher::setLocationURL(std::optional<platform::URL> location,
                                                  std::string uploadMIMEType, int64_t chunkSize) {
  std::lock_guard lock(mutex_);
  // A present location marks a restart of an upload the server already knows; the two -1 values
  // mean "length not yet measured" and "no final chunk status yet".
  isRestartedUpload_ = location.has_value();
  uploadLocationURL_ = std::move(location);
  uploadMIMEType_ = std::move(uploadMIMEType);
  chunkSize_ = chunkSize;
  uploadFileLength_ = -1;
  recentChunkStatusCode_ = -1;
}

// Sources.

std::optional<platform::Data> KRVx_QXBSessionUploadFetcher::uploadData() {
  return locked(uploadData_);
}

void KRVx_QXBSessionUploadFetcher::setUploadData(std::optional<Data> data) {
  setSource(uploadData_, std::move(data));
}

std::optional<platform::URL> KRVx_QXBSessionUploadFetcher::uploadFileURL() {
  return locked(uploadFileURL_);
}

void KRVx_QXBSessionUploadFetcher::setUploadFileURL(std::optional<platform::URL> url) {
  setSource(uploadFileURL_, std::move(url));
}

std::shared_ptr<platform::OpenFile> KRVx_QXBSessionUploadFetcher::uploadFileHandle() {
  return locked(uploadFileHandle_);
}

void KRVx_QXBSessionUploadFetcher::setUploadFileHandle(std::shared_ptr<platform::OpenFile> handle) {
  setSource(uploadFileHandle_, std::move(handle));
}

// The declared length becomes uploadFileLength_, so fullUploadLength reports it instead of -1 for
// the provider; the start headers are rebuilt under the same lock so Content-Length matches.
void KRVx_QXBSessionUploadFetcher::setUploadDataLength(int64_t length, DataProvider provider) {
  std::lock_guard lock(mutex_);
  uploadDataProvider_ = std::move(provider);
  uploadFileLength_ = length;
  rebuildStartRequestHeaders();
}

int64_t KRVx_QXBSessionUploadFetcher::uploadFileLength() {
  return locked(uploadFileLength_);
}

// Unlike setUploadDataLength, this does not rebuild the start request headers.
void KRVx_QXBSessionUploadFetcher::setUploadFileLength(int64_t length) {
  std::lock_guard lock(mutex_);
  uploadFileLength_ = length;
}

std::string KRVx_QXBSessionUploadFetcher::uploadMIMEType() {
  return locked(uploadMIMEType_);
}

void KRVx_QXBSessionUploadFetcher::setUploadMIMEType(std::string type) {
  std::lock_guard lock(mutex_);
  uploadMIMEType_ = std::move(type);
}

int64_t KRVx_QXBSessionUploadFetcher::chunkSize() {
  return locked(chunkSize_);
}

void KRVx_QXBSessionUploadFetcher::setChunkSize(int64_t size) {
  std::lock_guard lock(mutex_);
  chunkSize_ = size;
}

int64_t KRVx_QXBSessionUploadFetcher::fullUploadLength() {
  std::lock_guard lock(mutex_);
  return fullUploadLengthUnsynchronized();
}

// Caller must hold mutex_. Precedence: in-memory data, then a cached length, then the handle's
// size, then -1 for a provider without a length, then the file URL's size, else 0. Sizes read by
// fstat or stat are cached, so a file that grows afterwards keeps its first size until
// setUploadFileLength or setLocationURL resets it; a failed stat gives 0.
int64_t KRVx_QXBSessionUploadFetcher::fullUploadLengthUnsynchronized() {
  if (uploadData_) return static_cast<int64_t>(uploadData_->size());
  if (uploadFileLength_ != -1) return uploadFileLength_;
  if (uploadFileHandle_) {
    struct stat info {};
    uploadFileLength_ = fstat(uploadFileHandle_->fd(), &info) == 0 ? info.st_size : 0;
    return uploadFileLength_;
  }
  if (uploadDataProvider_) return -1;
  if (uploadFileURL_) {
    struct stat info {};
    auto path = uploadFileURL_->filePath();
    uploadFileLength_ = path && stat(path->c_str(), &info) == 0 ? info.st_size : 0;
    return uploadFileLength_;
  }
  return 0;
}

std::optional<platform::URL> KRVx_QXBSessionUploadFetcher::uploadLocationURL() {
  return locked(uploadLocationURL_);
}

int64_t KRVx_QXBSessionUploadFetcher::currentOffset() {
  return locked(currentOffset_);
}

std::optional<platform::URLRequest> KRVx_QXBSessionUploadFetcher::lastChunkRequest() {
  return locked(lastChunkRequest_);
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionUploadFetcher::chunkFetcher() {
  return locked(chunkFetcher_);
}

// The running chunk, query or cancel fetcher if there is one, otherwise this fetcher itself, which
// carries the start request.
std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionUploadFetcher::activeFetcher() {
  std::lock_guard lock(mutex_);
  if (fetcherInFlight_) return fetcherInFlight_;
  return shared_from_this();
}

// Caller must hold mutex_, since it reads uploadMIMEType_ and the unsynchronized length;
// location-only uploads have no request and are left alone.
void KRVx_QXBSessionUploadFetcher::rebuildStartRequestHeaders() {
  std::optional<URLRequest> request = this->request();
  if (!request) return;
  request->setValueForHTTPHeaderField("resumable", kProtocolHeader);
  request->setValueForHTTPHeaderField("start", kCommandHeader);
  request->setValueForHTTPHeaderField(uploadMIMEType_, kContentTypeHeader);
  // The total upload length is announced here and may be -1 for a provider without a declared
  // length.
  request->setValueForHTTPHeaderField(std::to_string(fullUploadLengthUnsynchronized()),
                                      kContentLengthHeader);
  // An empty or GET method becomes POST, so the start request can be sent as a POST.
  if (request->httpMethod.empty() || platform::EqualsIgnoringASCIICase(request->httpMethod, "GET")) {
    request->httpMethod = "POST";
  }
  std::string userAgent = request->valueForHTTPHeaderField("User-Agent").value_or("");
  if (userAgent.find(kUserAgentMark) == std::string::npos) {
    // An empty User-Agent is first replaced by the standard string, so the mark is never sent on
    // its own; for example, "App/2" becomes "App/2" followed by a space and the mark.
    if (userAgent.empty()) userAgent = KRVx_QXBFetcherStandardUserAgentString(nullptr);
    request->setValueForHTTPHeaderField(userAgent + " " + kUserAgentMark, "User-Agent");
  }
  setRequest(std::move(request));
}

void KRVx_QXBSessionUploadFetcher::setSendProgressBlock(TransferProgressBlock block) {
  {
    std::lock_guard lock(mutex_);
    // Kept for the chunk fetchers' progress blocks, which read it under the lock on every report.
    sendProgressBlock_ = block;
  }
  if (!block) {
    KRVx_QXBSessionFetcher::setSendProgressBlock(nullptr);
    return;
  }
  // The start request's own progress counts against the whole upload.
  std::weak_ptr<KRVx_QXBSessionUploadFetcher> weakSelf =
      std::static_pointer_cast<KRVx_QXBSessionUploadFetcher>(shared_from_this());
  KRVx_QXBSessionFetcher::setSendProgressBlock(
      [weakSelf, block](int64_t bytes, int64_t total, int64_t expected) {
        auto self = weakSelf.lock();
        // Expected bytes add the upload length to the start body; for example, a 100-byte start
        // body with a 1000-byte upload reports 1100, and an unknown length of -1 is clamped to add
        // nothing.
        if (self) block(bytes, total, expected + std::max<int64_t>(0, self->fullUploadLength()));
      });
}

// Beginning.

void KRVx_QXBSessionUploadFetcher::beginFetchWithCompletionHandler(CompletionHandler handler) {
  auto self = std::static_pointer_cast<KRVx_QXBSessionUploadFetcher>(shared_from_this());
  bool restarted;
  bool paused;
  bool lengthUnknown;
  {
    std::lock_guard lock(mutex_);
    // The start request's body size is remembered so chunk progress can be reported after it,
    // continuing the same count.
    initialBodyLength_ = std::max<int64_t>(0, bodyLength());
    // Captured now; finishWithData only calls the handler when both a queue and a handler were
    // captured.
    delegateCallbackQueue_ = callbackQueue();
    delegateCompletionHandler_ = std::move(handler);
    restarted = isRestartedUpload_;
    paused = isPaused_;
    lengthUnknown = fullUploadLengthUnsynchronized() < 0;
  }
  if (lengthUnknown) {
    // Chunks are cut from a known total; an unknown one would announce -1 and finalise at once
    // with nothing sent.
    finishWithData(std::nullopt, ChunkUnavailable("upload length unknown"), true);
    return;
  }
  // A restarted upload skips the start request; when paused, resumeFetching sends the offset query
  // later.
  if (restarted) {
    if (!paused) sendQueryForUploadOffset(Value());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Makes isFetching and waitForCompletionWithTimeout count the start request until
    // startRequestFinished clears it.
    selfInFlight_ = true;
  }
  std::weak_ptr<KRVx_QXBSessionUploadFetcher> weakSelf = self;
  // The base completion is routed to startRequestFinished through a weak reference, so a pending
  // start request does not keep the upload alive.
  KRVx_QXBSessionFetcher::beginFetchWithCompletionHandler(
      [weakSelf](std::optional<Data> data, std::optional<Error> error) {
        if (auto self = weakSelf.lock()) self->startRequestFinished(std::move(data), std::move(error));
      });
}

void KRVx_QXBSessionUploadFetcher::setCompletionHandler(CompletionHandler handler) {
  std::lock_guard lock(mutex_);
  // Only the caller's handler is replaced; the base fetcher keeps the internal one that leads to
  // startRequestFinished.
  delegateCompletionHandler_ = std::move(handler);
}

void KRVx_QXBSessionUploadFetcher::startRequestFinished(std::optional<Data> data,
                                                        std::optional<Error> error) {
  {
    std::lock_guard lock(mutex_);
    selfInFlight_ = false;
  }
  if (error) {
    // While the base fetcher has a retry timer pending, the error is not reported to the caller.
    if (hasRetryTimer()) return;
    finishWithData(std::move(data), std::move(error), true);
    return;
  }
  // A successful start response moves on to reading the location and launching the first chunk.
  beginChunkFetches(std::move(data));
}

void KRVx_QXBSessionUploadFetcher::beginChunkFetches(std::optional<Data> data) {
  auto headers = KRVx_QXBSessionFetcher::responseHeaders();
  UploadStatus status = uploadStatusFromResponseHeaders(headers);
  std::optional<platform::URL> location;
  // An empty location header counts as none; the text is resolved against the start request's URL
  // when one exists.
  if (auto text = headers ? headers->value(kLocationHeader) : std::nullopt; text && !text->empty()) {
    auto start = request();
    location = start && start->url ? platform::URL::fromString(*text, *start->url)
                                   : platform::URL::fromString(*text);
  }
  // A final or cancelled status, or no usable location, ends the upload with a premature failure
  // that carries the response body.
  if (status == UploadStatus::Final || status == UploadStatus::Cancelled || !location) {
    finishWithData(data, prematureFailure(data), true);
    return;
  }
  bool paused;
  {
    std::lock_guard lock(mutex_);
    // A missing granularity header gives 0, which turns chunk alignment off in
    // uploadNextChunkAtOffset.
    uploadGranularity_ = HeaderNumber(headers, kGranularityHeader).value_or(0);
    uploadLocationURL_ = location;
    initialBodySent_ = initialBodyLength_;
    paused = isPaused_;
  }
  // The notification is posted on the main queue with this upload as its object, after
  // uploadLocationURL_ has been stored.
  auto object = std::static_pointer_cast<void>(shared_from_this());
  platform::DispatchQueue::main()->async([object] {
    platform::NotificationCenter::defaultCenter()->post(
        KRVx_kQXBSessionFetcherUploadLocationObtainedNotification, object);
  });
  // When paused, no chunk starts now; resumeFetching later queries the offset and continues from
  // there.
  if (!paused) uploadNextChunkAtOffset(0, Value());
}

// Chunks.

void KRVx_QXBSessionUploadFetcher::uploadNextChunkAtOffset(int64_t offset, const Value& properties) {
  // Returns nullptr once the location is gone, for instance after stopFetching, and then no chunk
  // is sent.
  auto fetcher = makeChunkFetcher(properties, false);
  if (!fetcher) return;
  int64_t fullLength;
  int64_t length;
  bool isFileURLSource;
  std::optional<platform::URL> fileURL;
  {
    std::lock_guard lock(mutex_);
    fullLength = fullUploadLengthUnsynchronized();
    fileURL = uploadFileURL_;
    // Only a plain file URL counts; a provider or in-memory data takes precedence, matching the
    // order used in produceChunkBytes.
    isFileURLSource = fileURL && !uploadDataProvider_ && !uploadData_;
    length = chunkSize_;
    // A whole file may go in one request; everything else is cut to the largest chunk.
    if (!isFileURLSource || offset != 0 || chunkSize_ < fullLength) {
      length = std::min(length, kMaxChunkSize);
    }
    // Length is rounded down to a multiple of the granularity, or raised to one unit when smaller,
    // and the offset is rounded down; with granularity 256, length 1000 becomes 768, length 100
    // becomes 256, and offset 700 becomes 512.
    if (uploadGranularity_ >= 1) {
      length = length >= uploadGranularity_ ? length - length % uploadGranularity_
                                            : uploadGranularity_;
      offset -= offset % uploadGranularity_;
    }
  }
  const int64_t remaining = fullLength - offset;
  std::string command;
  // If the chunk would leave a tail shorter than kMinFinalChunkSize, the whole remainder goes in
  // this chunk with the finalize command. When nothing remains, which happens when a query reports
  // every byte received, an empty "finalize" is sent.
  if (remaining - length >= kMinFinalChunkSize) {
    command = "upload";
  } else if (remaining > 0) {
    command = "upload, finalize";
    length = remaining;
  } else {
    command = "finalize";
    length = 0;
  }
  URLRequest request = *fetcher->request();
  request.setValueForHTTPHeaderField(command, kCommandHeader);
  request.setValueForHTTPHeaderField(std::to_string(length), "Content-Length");
  request.setValueForHTTPHeaderField(std::to_string(offset), kOffsetHeader);
  fetcher->setRequest(std::move(request));
  // The comment names the byte range, for example "upload (0-767)"; the max keeps an empty chunk
  // at offset 0 from showing -1.
  fetcher->setComment(platform::StringPrintf("%s (%lld-%lld)", commentOrUpload().c_str(),
                                             static_cast<long long>(offset),
                                             static_cast<long long>(std::max<int64_t>(0, offset + length - 1))));

  // The whole file in one request is sent straight from the file, without reading it into memory.
  if (offset == 0 && length >= fullLength && isFileURLSource) {
    fetcher->setBodyFileURL(fileURL);
    startChunkFetcher(fetcher, offset);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Keeps isFetching true while the bytes are produced, which may happen on another queue.
    subdataGenerating_ = true;
  }
  std::weak_ptr<KRVx_QXBSessionUploadFetcher> weakSelf =
      std::static_pointer_cast<KRVx_QXBSessionUploadFetcher>(shared_from_this());
  produceChunkBytes(offset, length, [weakSelf, fetcher, offset, isFileURLSource](
                                        std::optional<Data> data, std::optional<Error> error) {
    // Chunk fetchers always start from the main queue.
    platform::DispatchQueue::main()->async([weakSelf, fetcher, offset, isFileURLSource, data, error] {
      auto self = weakSelf.lock();
      if (!self) return;
      bool abandoned;
      {
        std::lock_guard lock(self->mutex_);
        self->subdataGenerating_ = false;
        // A pause or stop while the bytes were being produced drops them, and the chunk fetcher is
        // never started.
        abandoned = self->isPaused_ || self->userStoppedFetching();
      }
      if (abandoned) return;
      // A response with neither data nor error, given when no source is set, still ends the upload
      // with an error.
      if (!data) {
        self->finishWithData(std::nullopt, error ? error : ChunkUnavailable("chunkData is nil"), true);
        return;
      }
      std::optional<platform::OpenFile> file;
      if (isFileURLSource) {
        // Private to the user and deleted once the chunk is done; in memory when that fails.
        file = platform::Directories::createTemporaryFile("QXBUpload_temp_");
        bool written = false;
        if (file) {
          size_t done = 0;
          while (done < data->size()) {
            ssize_t n = write(file->fd(), data->bytes() + done, data->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
          // Every byte must be written and the file must close successfully; otherwise the file is
          // removed and the chunk falls back to an in-memory body.
          written = done == data->size() && file->close();
          if (!written) unlink(file->path().c_str());
        }
        if (written) {
          std::lock_guard lock(self->mutex_);
          // Recorded so destroyChunkFetcher or the destructor can remove the file once the chunk
          // is done.
          self->chunkBodyFilePath_ = file->path();
          fetcher->setBodyFileURL(platform::URL::fileURLWithPath(file->path()));
        } else {
          fetcher->setBodyData(*data);
        }
      } else {
        fetcher->setBodyData(*data);
      }
      self->startChunkFetcher(fetcher, offset);
    });
  });
}

// The response may be called synchronously for a provider or in-memory data, or later from a
// global queue for files, so callers must not assume a thread.
void KRVx_QXBSessionUploadFetcher::produceChunkBytes(int64_t offset, int64_t length,
                                                     DataProviderResponse response) {
  DataProvider provider;
  std::optional<Data> data;
  std::optional<platform::URL> fileURL;
  std::shared_ptr<platform::OpenFile> handle;
  {
    std::lock_guard lock(mutex_);
    provider = uploadDataProvider_;
    data = uploadData_;
    fileURL = uploadFileURL_;
    handle = uploadFileHandle_;
  }
  if (provider) {
    provider(offset, length, std::move(response));
    return;
  }
  if (data) {
    const auto dataLength = static_cast<int64_t>(data->size());
    // A request for the whole data hands it over as it is, without slicing.
    if (offset == 0 && length == dataLength) {
      response(data, std::nullopt);
    } else if (offset < 0 || length < 0 || offset > dataLength || length > dataLength - offset) {
      response(std::nullopt,
               ChunkUnavailable(platform::StringPrintf(
                   "Range invalid for upload data.  offset: %lld\tlength: %lld\tdataLength: %lld",
                   static_cast<long long>(offset), static_cast<long long>(length),
                   static_cast<long long>(dataLength))));
    } else {
      response(data->slice(static_cast<size_t>(offset), static_cast<size_t>(length)), std::nullopt);
    }
    return;
  }
  if (fileURL || handle) {
    // File reads run on a global queue; a file URL is reopened for each chunk, while a handle is
    // shared and read with pread at explicit offsets.
    platform::DispatchQueue::global()->async([fileURL, handle, offset, length, response] {
      std::optional<Error> error;
      std::optional<Data> bytes;
      if (fileURL) {
        auto path = fileURL->filePath();
        int descriptor = path ? open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (descriptor < 0) {
          response(std::nullopt, ChunkUnavailable(platform::StringPrintf(
                                     "cannot open the upload file: errno %d", errno)));
          return;
        }
        platform::OpenFile file(descriptor, *path);
        bytes = ReadRange(file.fd(), offset, length, &error);
      } else {
        bytes = ReadRange(handle->fd(), offset, length, &error);
      }
      response(bytes, error);
    });
    return;
  }
  // No source at all; the caller in uploadNextChunkAtOffset turns this into a "chunkData is nil"
  // error.
  response(std::nullopt, std::nullopt);
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionUploadFetcher::makeChunkFetcher(
    const Value& properties, bool isQuery) {
  // Every chunk, query and cancel request is a PUT to the upload location, copying the start
  // request's User-Agent and timeout.
  std::optional<platform::URL> location = uploadLocationURL();
  if (!location) return nullptr;
  URLRequest request(*location);
  request.httpMethod = "PUT";
  if (auto start = this->request()) {
    auto userAgent = start->valueForHTTPHeaderField("User-Agent");
    if (userAgent && !userAgent->empty()) request.setValueForHTTPHeaderField(*userAgent, "User-Agent");
    request.timeoutInterval = start->timeoutInterval;
  }
  auto fetcher = KRVx_QXBSessionFetcher::fetcherWithRequest(std::move(request));
  fetcher->setCallbackQueue(callbackQueue());
  fetcher->setSessionUserInfo(sessionUserInfo());
  fetcher->setAllowedInsecureSchemes(allowedInsecureSchemes());
  fetcher->setAllowLocalhostRequest(allowLocalhostRequest());
  fetcher->setAllowInvalidServerCertificates(allowInvalidServerCertificates());
  // Only chunk requests, which carry bodies, use an upload task; query and cancel requests do not.
  fetcher->setUseUploadTask(!isQuery);
  fetcher->setProperties(properties);
  auto self = std::static_pointer_cast<KRVx_QXBSessionUploadFetcher>(shared_from_this());
  std::weak_ptr<KRVx_QXBSessionUploadFetcher> weakSelf = self;
  // Lets code holding the child find this upload through parentUploadFetcher until the link is
  // removed.
  LinkParent(fetcher.get(), weakSelf);

  fetcher->setRetryEnabled(isRetryEnabled());
  fetcher->setMaxRetryInterval(maxRetryInterval());
  // The chunk fetcher never retries by itself: a retry means asking the server where to go on.
  fetcher->setRetryBlock([weakSelf, isQuery](bool suggestedWillRetry, std::optional<Error>,
                                             std::function<void(bool)> answer) {
    if (auto self = weakSelf.lock(); self && suggestedWillRetry) {
      std::lock_guard lock(self->mutex_);
      // A suggested retry on a chunk flags that the failure should lead to an offset query;
      // currentOffset_ returns to 0 until the server reports where to go on.
      if (!isQuery) self->shouldInitiateOffsetQuery_ = true;
      self->currentOffset_ = 0;
    }
    // The child is always told not to retry.
    answer(false);
  });
  fetcher->KRVx_QXBSessionFetcher::setSendProgressBlock(
      [weakSelf](int64_t bytes, int64_t total, int64_t) {
        auto self = weakSelf.lock();
        if (!self) return;
        TransferProgressBlock block;
        int64_t sent;
        int64_t expected;
        {
          std::lock_guard lock(self->mutex_);
          block = self->sendProgressBlock_;
          // Progress counts the start body, the bytes confirmed by earlier chunks and this chunk's
          // bytes; with a 100-byte start body, offset 1000 and 300 sent, it reports 1400.
          sent = total + self->initialBodyLength_ + self->currentOffset_;
          expected = self->fullUploadLengthUnsynchronized() + self->initialBodyLength_;
        }
        if (block) block(bytes, sent, expected);
      });
  return fetcher;
}

void KRVx_QXBSessionUploadFetcher::startChunkFetcher(std::shared_ptr<KRVx_QXBSessionFetcher> fetcher,
                                                     int64_t offset) {
  {
    std::lock_guard lock(mutex_);
    // State is recorded before the child starts, so its completion and progress blocks see this
    // offset and fetcher.
    currentOffset_ = offset;
    chunkFetcher_ = fetcher;
    fetcherInFlight_ = fetcher;
    lastChunkRequest_ = fetcher->request();
  }
  beginChildFetcher(fetcher, &KRVx_QXBSessionUploadFetcher::chunkFetcherFinished);
}

// Starts a chunk or query fetcher; its completion reaches `finished` while both this upload and
// the child are still alive.
void KRVx_QXBSessionUploadFetcher::beginChildFetcher(
    const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher, ChildFinished finished) {
  std::weak_ptr<KRVx_QXBSessionUploadFetcher> weakSelf =
      std::static_pointer_cast<KRVx_QXBSessionUploadFetcher>(shared_from_this());
  std::weak_ptr<KRVx_QXBSessionFetcher> weakFetcher = fetcher;
  fetcher->beginFetchWithCompletionHandler(
      [weakSelf, weakFetcher, finished](std::optional<Data> data, std::optional<Error> error) {
        auto self = weakSelf.lock();
        auto child = weakFetcher.lock();
        // Calls the given member function, either chunkFetcherFinished or queryFetcherFinished, on
        // this upload.
        if (self && child) ((*self).*finished)(child, std::move(data), std::move(error));
      });
}

// Decides what follows each chunk, and also each query routed here: the next chunk, the end of the
// upload, or an offset query.
void KRVx_QXBSessionUploadFetcher::chunkFetcherFinished(
    const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher, std::optional<Data> data,
    std::optional<Error> error) {
  bool queryPending;
  {
    std::lock_guard lock(mutex_);
    // Clears the in-flight slot only if it still holds this child and not a newer one.
    if (fetcherInFlight_ == fetcher) fetcherInFlight_.reset();
    queryPending = shouldInitiateOffsetQuery_;
  }
  const auto headers = fetcher->responseHeaders();
  const UploadStatus status = uploadStatusFromResponseHeaders(headers);
  const auto request = fetcher->request();
  const bool isQuery = request && request->valueForHTTPHeaderField(kCommandHeader) == "query";
  // Bytes sent are taken from the request's Content-Length, which is the size asked for, not a
  // count confirmed by the server.
  int64_t sent = 0;
  if (request) {
    if (auto length = request->valueForHTTPHeaderField("Content-Length")) {
      sent = platform::ParseInt64(*length).value_or(0);
    }
  }
  const bool done = status == UploadStatus::Final || status == UploadStatus::Cancelled;
  // An empty chunk whose status is neither final nor cancelled makes no progress and leads to an
  // offset query.
  const bool progress = sent > 0 || isQuery || done;

  if (!error && progress) {
    // On a final status the chunk's status code and body become this upload's result, and the
    // location is forgotten.
    if (status == UploadStatus::Final) {
      {
        std::lock_guard lock(mutex_);
        recentChunkStatusCode_ = fetcher->statusCode();
      }
      setDownloadedData(data);
      destroyChunkFetcher();
      finishWithData(data, std::nullopt, true);
    } else if (status == UploadStatus::Cancelled) {
      destroyChunkFetcher();
      finishWithData(data, prematureFailure(data), true);
    } else {
      // Advances by the chunk size; for example, offset 0 with 768 bytes sent continues at 768,
      // and the child's properties pass on to the next chunk.
      int64_t next;
      {
        std::lock_guard lock(mutex_);
        currentOffset_ += sent;
        next = currentOffset_;
      }
      Value properties = destroyChunkFetcher();
      uploadNextChunkAtOffset(next, properties);
    }
    return;
  }
  if (error && progress && !queryPending) {
    // Only a client error other than 404, on a chunk that carried bytes while the upload was still
    // active, leads to a query; any other error ends the upload.
    const bool retryable = sent > 0 && status == UploadStatus::Active &&
                           error->domain == KRVx_kQXBSessionFetcherStatusDomain &&
                           error->code >= 400 && error->code <= 499 && error->code != 404;
    if (!retryable) {
      // The location stays, so that the upload can be resumed later.
      destroyChunkFetcher();
      finishWithData(std::move(data), std::move(error), false);
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Reached for retryable errors, for failures after a suggested retry, and for chunks without
    // progress; the flag is cleared before the query starts.
    shouldInitiateOffsetQuery_ = false;
  }
  Value properties = destroyChunkFetcher();
  sendQueryForUploadOffset(properties);
}

void KRVx_QXBSessionUploadFetcher::queryFetcherFinished(
    const std::shared_ptr<KRVx_QXBSessionFetcher>& fetcher, std::optional<Data> data,
    std::optional<Error> error) {
  // Query errors go through the chunk logic, where a query always counts as progress but sends 0
  // bytes, so it ends the upload unless a retry flagged a query.
  if (error) {
    chunkFetcherFinished(fetcher, std::move(data), std::move(error));
    return;
  }
  const auto headers = fetcher->responseHeaders();
  const UploadStatus status = uploadStatusFromResponseHeaders(headers);
  const auto received = HeaderNumber(headers, kSizeReceivedHeader);
  // An active upload without a received size cannot be resumed and is treated as a premature
  // failure.
  if (status == UploadStatus::Cancelled || (status == UploadStatus::Active && !received)) {
    chunkFetcherFinished(fetcher, data, prematureFailure(data));
    return;
  }
  if (status != UploadStatus::Final && received) {
    // Go on from what the server has; with everything there, that is the finalising request.
    int64_t offset;
    {
      std::lock_guard lock(mutex_);
      if (fetcherInFlight_ == fetcher) fetcherInFlight_.reset();
      uploadGranularity_ = HeaderNumber(headers, kGranularityHeader).value_or(0);
      // The received size is clamped to the upload length; received 5000 of 4096 gives offset
      // 4096, which leaves nothing and sends the finalize request.
      offset = std::clamp<int64_t>(*received, 0, fullUploadLengthUnsynchronized());
    }
    Value properties = destroyChunkFetcher();
    uploadNextChunkAtOffset(offset, properties);
    return;
  }
  // A final status, or an unknown one without a size, is handled by chunkFetcherFinished as a
  // successful query.
  chunkFetcherFinished(fetcher, std::move(data), std::nullopt);
}

void KRVx_QXBSessionUploadFetcher::sendQueryForUploadOffset(const Value& properties) {
  auto fetcher = makeChunkFetcher(properties, true);
  if (!fetcher) {
    // Without a location there is nothing to query, so the upload ends with a premature failure.
    finishWithData(std::nullopt, prematureFailure(std::nullopt), true);
    return;
  }
  URLRequest request = *fetcher->request();
  request.setValueForHTTPHeaderField("query", kCommandHeader);
  fetcher->setRequest(std::move(request));
  fetcher->setBodyData(Data());
  fetcher->setComment(commentOrUpload() + " (query offset)");
  {
    std::lock_guard lock(mutex_);
    // The query becomes chunkFetcher_, so pausing or stopping stops it like a chunk.
    chunkFetcher_ = fetcher;
    fetcherInFlight_ = fetcher;
  }
  beginChildFetcher(fetcher, &KRVx_QXBSessionUploadFetcher::queryFetcherFinished);
}

void KRVx_QXBSessionUploadFetcher::sendCancelUpload() {
  auto fetcher = makeChunkFetcher(Value(), true);
  if (!fetcher) return;
  URLRequest request = *fetcher->request();
  request.setValueForHTTPHeaderField("cancel", kCommandHeader);
  fetcher->setRequest(std::move(request));
  fetcher->setBodyData(Data());
  fetcher->setComment(commentOrUpload() + " (cancel)");
  {
    std::lock_guard lock(mutex_);
    // The cancel request is tracked only as in flight, not as chunkFetcher_, so
    // destroyChunkFetcher leaves it running while waitForCompletionWithTimeout still waits for it.
    fetcherInFlight_ = fetcher;
  }
  std::weak_ptr<KRVx_QXBSessionUploadFetcher> weakSelf =
      std::static_pointer_cast<KRVx_QXBSessionUploadFetcher>(shared_from_this());
  // The raw pointer is kept for unlinking, because the child may already be gone when its
  // completion runs.
  const KRVx_QXBSessionFetcher* key = fetcher.get();
  std::weak_ptr<KRVx_QXBSessionFetcher> weakFetcher = fetcher;
  fetcher->beginFetchWithCompletionHandler(
      [weakSelf, weakFetcher, key](std::optional<Data>, std::optional<Error>) {
        UnlinkParent(key);
        auto self = weakSelf.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        if (self->fetcherInFlight_ == weakFetcher.lock()) self->fetcherInFlight_.reset();
      });
}

// Stops and detaches the current chunk or query fetcher and returns its properties for the next
// child; with no child it returns an empty Value.
platform::Value KRVx_QXBSessionUploadFetcher::destroyChunkFetcher() {
  std::shared_ptr<KRVx_QXBSessionFetcher> fetcher;
  std::optional<std::string> bodyFile;
  {
    std::lock_guard lock(mutex_);
    fetcher = std::move(chunkFetcher_);
    chunkFetcher_.reset();
    if (!fetcher) return Value();
    if (fetcherInFlight_ == fetcher) fetcherInFlight_.reset();
    bodyFile = std::move(chunkBodyFilePath_);
    chunkBodyFilePath_.reset();
  }
  // Stopped outside the lock: the chunk fetcher takes its own.
  fetcher->stopFetching();
  // Removes the temporary body file written for a file-URL chunk.
  if (bodyFile) unlink(bodyFile->c_str());
  Value properties = fetcher->properties();
  {
    std::lock_guard lock(mutex_);
    // Kept so responseHeaders can still answer after the child is gone.
    recentChunkResponseHeaders_ = fetcher->responseHeaders();
  }
  // Clearing the blocks and the parent link keeps a late callback from the stopped child from
  // reaching this upload.
  fetcher->setProperties(Value());
  fetcher->setRetryBlock(nullptr);
  fetcher->KRVx_QXBSessionFetcher::setSendProgressBlock(nullptr);
  UnlinkParent(fetcher.get());
  return properties;
}

// Pausing, stopping, finishing.

void KRVx_QXBSessionUploadFetcher::pauseFetching() {
  {
    std::lock_guard lock(mutex_);
    isPaused_ = true;
  }
  // The location stays, so resumeFetching can ask the server how far it got; bytes still being
  // produced are dropped by the isPaused_ check.
  destroyChunkFetcher();
}

void KRVx_QXBSessionUploadFetcher::resumeFetching() {
  {
    std::lock_guard lock(mutex_);
    // Resuming an upload that is not paused does nothing.
    if (!isPaused_) return;
    isPaused_ = false;
  }
  sendQueryForUploadOffset(Value());
}

bool KRVx_QXBSessionUploadFetcher::isPaused() {
  return locked(isPaused_);
}

void KRVx_QXBSessionUploadFetcher::stopFetching() {
  destroyChunkFetcher();
  bool hasLocation;
  {
    std::lock_guard lock(mutex_);
    hasLocation = uploadLocationURL_.has_value();
  }
  if (hasLocation) {
    // The cancel request is built before the location is cleared, since makeChunkFetcher needs it;
    // afterwards no further chunk or query can be made.
    sendCancelUpload();
    std::lock_guard lock(mutex_);
    uploadLocationURL_.reset();
  }
  KRVx_QXBSessionFetcher::stopFetching();
}

void KRVx_QXBSessionUploadFetcher::stopFetchReleasingCallbacks(bool shouldReleaseCallbacks) {
  {
    std::lock_guard lock(mutex_);
    selfInFlight_ = false;
  }
  KRVx_QXBSessionFetcher::stopFetchReleasingCallbacks(shouldReleaseCallbacks);
  // Releasing drops the caller's handler, queue, provider and progress block, so objects they
  // capture are freed.
  if (shouldReleaseCallbacks) {
    std::lock_guard lock(mutex_);
    delegateCompletionHandler_ = nullptr;
    delegateCallbackQueue_.reset();
    uploadDataProvider_ = nullptr;
    sendProgressBlock_ = nullptr;
  }
}

bool KRVx_QXBSessionUploadFetcher::isFetching() {
  {
    std::lock_guard lock(mutex_);
    // A running child, the start request or bytes being produced all count as fetching.
    if (fetcherInFlight_ || selfInFlight_ || subdataGenerating_) return true;
  }
  return KRVx_QXBSessionFetcher::isFetching();
}

bool KRVx_QXBSessionUploadFetcher::waitForCompletionWithTimeout(double seconds) {
  // Polls until nothing is in flight; after a child finishes, the loop checks again because its
  // completion may already have started the next child.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    std::shared_ptr<KRVx_QXBSessionFetcher> inFlight;
    bool self;
    bool generating;
    {
      std::lock_guard lock(mutex_);
      inFlight = fetcherInFlight_;
      self = selfInFlight_;
      generating = subdataGenerating_;
    }
    if (!inFlight && !self && !generating) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    if (inFlight) {
      // Waits on the running child with the time left; a timeout there ends the wait.
      if (!inFlight->waitForCompletionWithTimeout(std::chrono::duration<double>(deadline - now).count())) {
        return false;
      }
      continue;
    }
    // Bytes being produced, or the start request: both end on the callback queue.
    if (platform::RunLoop::isMainThread()) {
      // On the main thread the run loop is turned briefly so the queued main-queue work that
      // starts the next chunk can run; other threads sleep for 1 ms.
      platform::RunLoop::current()->runMode(platform::kRunLoopDefaultMode, 0.001);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// Order: the current child's headers, then the headers kept from the last destroyed child, then
// the start response's headers.
std::optional<platform::HTTPHeaderFields> KRVx_QXBSessionUploadFetcher::responseHeaders() {
  std::shared_ptr<KRVx_QXBSessionFetcher> chunk;
  {
    std::lock_guard lock(mutex_);
    chunk = chunkFetcher_;
    if (!chunk && recentChunkResponseHeaders_) return recentChunkResponseHeaders_;
  }
  if (chunk) return chunk->responseHeaders();
  return KRVx_QXBSessionFetcher::responseHeaders();
}

int KRVx_QXBSessionUploadFetcher::statusCode() {
  {
    std::lock_guard lock(mutex_);
    // Once a final chunk has been recorded, its status code stands for the whole upload.
    if (recentChunkStatusCode_ != -1) return recentChunkStatusCode_;
  }
  return KRVx_QXBSessionFetcher::statusCode();
}

void KRVx_QXBSessionUploadFetcher::finishWithData(std::optional<Data> data,
                                                  std::optional<Error> error, bool forgetLocation) {
  CompletionHandler handler;
  std::shared_ptr<platform::DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    // Forgetting the location ends the resumable upload; keeping it leaves uploadLocationURL
    // readable so the upload can be restarted later.
    if (forgetLocation) uploadLocationURL_.reset();
    handler = delegateCompletionHandler_;
    queue = delegateCallbackQueue_;
  }
  if (queue && handler) {
    // The handler runs through invokeOnCallbackQueue; callbacks are released right after, so a
    // later finish finds no handler.
    invokeOnCallbackQueue(false, [handler, data, error] { handler(data, error); });
  }
  stopFetchReleasingCallbacks(true);
}

platform::Error KRVx_QXBSessionUploadFetcher::prematureFailure(const std::optional<Data>& data) {
  Value::Dictionary userInfo;
  // The server's body is attached only when it is non-empty.
  if (data && !data->empty()) userInfo[KRVx_kQXBSessionFetcherStatusDataKey] = Value(*data);
  return Error(KRVx_kQXBSessionFetcherStatusDomain, kKRVx_QXBSessionUploadFetcherPrematureFailure,
               Value(std::move(userInfo)));
}

std::string KRVx_QXBSessionUploadFetcher::commentOrUpload() {
  std::string text = comment();
  // Falls back to "upload" when no comment is set, giving chunk comments a readable prefix.
  return text.empty() ? "upload" : text;
}

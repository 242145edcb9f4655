/*
 * Handles the URL session's delegate callbacks for a fetch: redirects, responses, received and
 * sent data, body streams, caching, download progress and file placement, authentication
 * challenges and session invalidation. Each callback reads or updates fetcher state under mutex_
 * and copies the owner's block while holding the lock. It then runs that block through
 * invokeOnCallbackQueue. It passes true where the owner is handed the session's completion to
 * answer, and false for progress and data notifications. When no owner block is set, the callback
 * answers the session itself with a default.
 */
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_util.h"
#include "platform/net/url_request_policy.h"

// The URL session callbacks that move a fetch's data. Each stores its task first, so the fetcher
// follows whatever task the session reports.

using platform::AuthChallengeDisposition;
using platform::Data;
using platform::Error;
using platform::HTTPURLResponse;
using platform::URL;
using platform::URLRequest;
using platform::URLSession;

void KRVx_QXBSessionFetcher::willPerformHTTPRedirection(
    URLSession&, const Task& task, const HTTPURLResponse& redirectResponse, URLRequest proposed,
    std::function<void(std::optional<URLRequest>)> completion) {
  setSessionTask(task);
  WillRedirectBlock block;
  URLRequest redirect;
  {
    std::lock_guard lock(mutex_);
    // A fetch the owner has stopped follows no redirect.
    if (userStoppedFetching_) {
      completion(std::nullopt);
      return;
    }
    // With no URL on either side there is nothing to pin, so the session's proposal goes through
    // unchanged.
    if (!request_ || !request_->url || !proposed.url) {
      completion(std::move(proposed));
      return;
    }
    // The fetcher's own request goes along: method, body and headers (301 to 303 included).
    redirect = *request_;
    // The scheme is pinned to the original one, except that http may move up to https. Only
    // http and https are ever followed.
    std::string scheme = request_->url->scheme();
    if (scheme == "http" && proposed.url->scheme() == "https") scheme = "https";
    if (scheme != "http" && scheme != "https") {
      completion(std::nullopt);
      return;
    }
    std::string text = proposed.url->absoluteString();
    text = scheme + text.substr(proposed.url->scheme().size());
    auto pinned = URL::fromString(text);
    if (!pinned) {
      completion(std::nullopt);
      return;
    }
    redirect.url = *pinned;
    // Headers of the proposed request overlay the copied ones, replacing fields of the same name.
    for (const auto& [name, value] : proposed.headers.fields()) redirect.headers.setValue(name, value);
    if (platform::URLRequestPolicy::origin(*pinned) !=
        platform::URLRequestPolicy::origin(*request_->url)) {
      // Credentials stay with their origin; the authorizer signs for the new host if asked.
      redirect.headers.setValue("Authorization", std::nullopt);
      redirect.headers.setValue("Proxy-Authorization", std::nullopt);
    }
    // The redirect response becomes the fetcher's current response.
    response_ = redirectResponse;
    block = willRedirectBlock_;
    // With no owner block the redirect is adopted here, under the lock. Otherwise only the request
    // the block chooses is stored, and a refusal leaves request_ as it was.
    if (!block) request_ = redirect;
  }
  if (!block) {
    completion(std::move(redirect));
    return;
  }
  auto self = shared_from_this();
  invokeOnCallbackQueue(true, [self, block, redirectResponse, redirect, completion] {
    block(redirectResponse, redirect, [self, completion](std::optional<URLRequest> chosen) {
      if (chosen) self->setMutableRequest(*chosen);
      completion(std::move(chosen));
    });
  });
}

void KRVx_QXBSessionFetcher::didReceiveResponse(
    URLSession&, const Task& task, const HTTPURLResponse& response,
    std::function<void(platform::ResponseDisposition)> completion) {
  setSessionTask(task);
  auto self = shared_from_this();
  // Runs once the disposition is known. Every response restarts the byte count. The owner's
  // accumulate block hears nullopt only when bytes had already arrived and the response is not
  // cancelled.
  auto answer = [self, completion](platform::ResponseDisposition disposition) {
    AccumulateDataBlock accumulate;
    {
      std::lock_guard lock(self->mutex_);
      bool hadBytes = self->downloadedLength_ > 0;
      if (self->downloadedData_) self->downloadedData_->clear();
      self->downloadedLength_ = 0;
      if (disposition != platform::ResponseDisposition::Cancel && hadBytes) {
        accumulate = self->accumulateDataBlock_;
      }
    }
    // A second response on one task: what the owner holds belongs to the first.
    if (accumulate) self->invokeOnCallbackQueue(false, [accumulate] { accumulate(std::nullopt); });
    // The session hears the disposition only after the reset above.
    completion(disposition);
  };
  DidReceiveResponseBlock block;
  {
    std::lock_guard lock(mutex_);
    block = didReceiveResponseBlock_;
  }
  if (!block) {
    // With no owner block every response is allowed.
    answer(platform::ResponseDisposition::Allow);
    return;
  }
  invokeOnCallbackQueue(true, [block, response, answer] { block(response, answer); });
}

void KRVx_QXBSessionFetcher::didReceiveData(URLSession&, const Task& task, const Data& data) {
  setSessionTask(task);
  // Empty pieces change nothing and raise no progress.
  if (data.empty()) return;
  std::lock_guard lock(mutex_);
  if (accumulateDataBlock_) {
    // Streamed replies: the fetcher keeps a count, never the bytes.
    downloadedLength_ += static_cast<int64_t>(data.size());
    auto block = accumulateDataBlock_;
    invokeOnCallbackQueue(false, [block, data] { block(data); });
    return;
  }
  if (userStoppedFetching_) return;
  if (!downloadedData_) downloadedData_ = platform::MutableData();
  downloadedData_->append(data);
  // The length is the buffer's size, not a running sum, so it restarts when didReceiveResponse
  // clears the buffer.
  downloadedLength_ = static_cast<int64_t>(downloadedData_->size());
  if (receivedProgressBlock_) {
    auto self = shared_from_this();
    int64_t length = static_cast<int64_t>(data.size());
    // Reports this piece's size and the total as it stands when the queued task runs. The block is
    // read again there, so one cleared meanwhile is not called. After two 4-byte pieces the log
    // shows 4,4 then 4,8.
    invokeOnCallbackQueue(false, [self, length] {
      ReceivedProgressBlock block;
      int64_t total;
      {
        std::lock_guard lock(self->mutex_);
        block = self->receivedProgressBlock_;
        total = self->downloadedLength_;
      }
      if (block) block(length, total);
    });
  }
}

void KRVx_QXBSessionFetcher::needNewBodyStream(
    URLSession&, const Task& task, std::function<void(std::shared_ptr<platform::InputStream>)> completion) {
  setSessionTask(task);
  BodyStreamProvider provider;
  {
    std::lock_guard lock(mutex_);
    provider = bodyStreamProvider_;
  }
  if (!provider) {
    // Without a provider the session gets no stream.
    completion(nullptr);
    return;
  }
  invokeOnCallbackQueue(false, [provider, completion] { provider(completion); });
}

void KRVx_QXBSessionFetcher::didSendBodyData(URLSession&, const Task& task, int64_t bytesSent,
                                             int64_t totalBytesSent, int64_t totalBytesExpectedToSend) {
  setSessionTask(task);
  {
    std::lock_guard lock(mutex_);
    // Nothing is queued when no send block is set; the queued task reads the block again in case
    // it changed.
    if (!sendProgressBlock_) return;
  }
  auto self = shared_from_this();
  invokeOnCallbackQueue(false, [self, bytesSent, totalBytesSent, totalBytesExpectedToSend] {
    TransferProgressBlock block;
    {
      std::lock_guard lock(self->mutex_);
      block = self->sendProgressBlock_;
    }
    if (block) block(bytesSent, totalBytesSent, totalBytesExpectedToSend);
  });
}

void KRVx_QXBSessionFetcher::willCacheResponse(
    URLSession&, const Task&, const HTTPURLResponse& proposed,
    std::function<void(std::optional<HTTPURLResponse>)> completion) {
  WillCacheBlock block;
  {
    std::lock_guard lock(mutex_);
    block = willCacheURLResponseBlock_;
  }
  if (!block) {
    // With no owner block the proposed response is cached as it is.
    completion(proposed);
    return;
  }
  invokeOnCallbackQueue(true, [block, proposed, completion] { block(proposed, completion); });
}

void KRVx_QXBSessionFetcher::didWriteData(URLSession&, const Task& task, int64_t bytesWritten,
                                          int64_t totalBytesWritten, int64_t totalBytesExpected) {
  setSessionTask(task);
  // An expected total below what was written is reported as -1: 20 bytes written of 17 expected
  // gives -1.
  if (totalBytesExpected < totalBytesWritten) totalBytesExpected = -1;
  auto self = shared_from_this();
  invokeOnCallbackQueue(false, [self, bytesWritten, totalBytesWritten, totalBytesExpected] {
    TransferProgressBlock block;
    {
      std::lock_guard lock(self->mutex_);
      block = self->downloadProgressBlock_;
    }
    if (block) block(bytesWritten, totalBytesWritten, totalBytesExpected);
  });
}

void KRVx_QXBSessionFetcher::didResumeAtOffset(URLSession&, const Task& task, int64_t, int64_t) {
  setSessionTask(task);
}

void KRVx_QXBSessionFetcher::didFinishDownloadingToURL(URLSession&, const Task& task,
                                                       const URL& location) {
  setSessionTask(task);
  auto source = location.filePath();
  struct stat info;
  // A failed stat, or a location with no file path, counts as zero bytes.
  int64_t size = source && ::stat(source->c_str(), &info) == 0 ? info.st_size : 0;
  std::lock_guard lock(mutex_);
  downloadedLength_ = size;
  // Only a successful reply replaces the destination, and it replaces it whole by a rename: an
  // error page or a redirect body never destroys the file that is there.
  if (!destinationFileURL_ || !source) return;
  int status = statusCodeUnsynchronized();
  // Only statuses 200 through 299 go on; a 404 leaves the destination as it was.
  if (status < 200 || status >= 300) return;
  auto destination = destinationFileURL_->filePath();
  if (!destination) return;
  std::error_code code;
  std::filesystem::path target(*destination);
  // The destination's directories are created first. If that fails, the error becomes the download
  // error and the file stays where the session put it.
  std::filesystem::create_directories(target.parent_path(), code);
  if (code) {
    downloadFinishedError_ = Error(platform::FileUtil::kErrorDomain, code.value());
    return;
  }
  std::filesystem::rename(*source, target, code);
  // A rename that succeeds completes the move.
  if (!code) return;
  // Another file system: copy into the destination's directory and rename over it there.
  std::optional<Error> error;
  auto bytes = platform::FileUtil::readRegularFile(*source, &error, SIZE_MAX);
  // The whole file is read with no size cap and written atomically with mode 0600; an error from
  // either step becomes the download error.
  if (bytes) error = platform::AtomicFile::write(*destination, *bytes, 0600);
  if (error) downloadFinishedError_ = error;
}

void KRVx_QXBSessionFetcher::didReceiveChallenge(URLSession&, const Task& task,
                                                 const platform::URLAuthenticationChallenge& challenge,
                                                 ChallengeCompletion completion) {
  setSessionTask(task);
  ChallengeBlock block;
  {
    std::lock_guard lock(mutex_);
    block = challengeBlock_;
    // With no owner block the fetcher answers from its own credentials.
    if (!block) {
      respondToChallenge(challenge, completion);
      return;
    }
  }
  auto self = shared_from_this();
  // The owner block receives the fetcher, the challenge and the session's completion, and answers
  // when it chooses.
  invokeOnCallbackQueue(true, [self, block, challenge, completion] { block(self, challenge, completion); });
}

void KRVx_QXBSessionFetcher::respondToChallenge(const platform::URLAuthenticationChallenge& challenge,
                                                const ChallengeCompletion& completion) {
  std::lock_guard lock(mutex_);
  // A challenge that has already failed three times is cancelled rather than answered again.
  if (challenge.previousFailureCount >= 3) {
    completion(AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
    return;
  }
  const auto& space = challenge.protectionSpace;
  if (space.authenticationMethod == platform::URLAuthenticationMethod::ServerTrust) {
    if (!challenge.serverTrust) {
      // A server-trust challenge with no trust object falls back to the session's default
      // handling.
      completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
      return;
    }
    // The platform asks only about peers it verified against the trusted roots and the host
    // name: that verification is the trust evaluation, so the trust is accepted here.
    completion(AuthChallengeDisposition::UseCredential, platform::URLCredential::forTrust());
    return;
  }
  std::optional<platform::URLCredential> answer;
  // A proxy challenge takes the proxy credential. Any other takes the fetcher's credential only
  // when it matches the protection space.
  if (space.isProxy && proxyCredential_) {
    answer = proxyCredential_;
  } else if (credential_ && credential_->matches(space)) {
    answer = credential_->credential;
  }
  // Basic sends the password as it stands: never over a plain connection.
  bool plainBasic = space.authenticationMethod == platform::URLAuthenticationMethod::HTTPBasic &&
                    !platform::EqualsIgnoringASCIICase(space.protocol, "https") && !space.isProxy;
  // A Basic challenge over http therefore drops even a matching credential and falls to default
  // handling.
  if (answer && plainBasic) answer.reset();
  if (answer) {
    completion(AuthChallengeDisposition::UseCredential, answer);
  } else {
    completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
  }
}

void KRVx_QXBSessionFetcher::didBecomeInvalidWithError(URLSession& session,
                                                       const std::optional<Error>&) {
  std::lock_guard lock(mutex_);
  // Only the session this fetcher holds is released, so the invalidation of any other session
  // leaves session_ alone.
  if (session_.get() == &session) session_.reset();
}

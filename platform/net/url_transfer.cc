/*
 * Runs one session task as a sequence of libcurl attempts on the worker's loop thread. start
 * prepares a download file, and beginAttempt resets the per-attempt state, then hands a freshly
 * configured easy handle to the host. libcurl callbacks feed onHeader, onWrite, onRead,
 * seekCallback and progressCallback, and handleDidFinish takes libcurl's result. Decisions (server
 * trust, response, redirect, challenge, body stream) are put to the delegate through askDelegate.
 * Answers return through answerer as steps posted to the host; each step checks the attempt_ token
 * and ended_ so it does not act on a stale attempt. complete, fail and abandon end the transfer
 * once.
 */
#include "platform/net/url_transfer.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/log_sink.h"
#include "platform/foundation/text.h"
#include "platform/net/url_error.h"
#include "platform/net/url_request_policy.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_task.h"

namespace platform {

namespace {

// Bounds on what one task may cost: redirects followed, and attempts in all (redirects plus
// answers to authentication challenges), so a delegate that keeps answering cannot loop.
constexpr int kMaxRedirects = 16;
// beginAttempt counts every attempt, the first one included, so at most 23 attempts can follow the
// first before the transfer fails with the too-many-redirects error.
constexpr int kMaxAttempts = 24;
// Attempts that restart because a streamed body could not be rewound.
constexpr int kMaxRewindRestarts = 3;

// 300 and 304 are not in this set, so those responses are treated as final and are delivered like
// any other.
bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The scheme HTTP authentication asks for, preferring Digest when a server offers both, and
// its realm.
std::optional<std::pair<URLAuthenticationMethod, std::string>> parseChallenge(
    const std::vector<std::string>& values) {
  // Stays empty when no value names Basic or Digest (for example only "Bearer"), and callers treat
  // that as no challenge at all.
  std::optional<std::pair<URLAuthenticationMethod, std::string>> found;
  for (const auto& value : values) {
    std::string_view text = TrimWhitespace(value);
    // The scheme is the first token; when there is no space, find returns npos and substr takes
    // the whole text.
    std::string scheme = ASCIILowercase(text.substr(0, text.find(' ')));
    URLAuthenticationMethod method;
    if (scheme == "digest") {
      method = URLAuthenticationMethod::HTTPDigest;
    } else if (scheme == "basic") {
      method = URLAuthenticationMethod::HTTPBasic;
    } else {
      continue;
    }
    std::string realm;
    // Searching a lowercased copy lets "Realm=" match as well; the position is then used on the
    // original text.
    auto position = ASCIILowercase(text).find("realm=\"");
    if (position != std::string::npos) {
      // 7 is the length of `realm="`; `Digest realm="api", nonce="x"` yields the realm "api".
      auto start = position + 7;
      auto end = text.find('"', start);
      // An unterminated quote leaves the realm empty and does not drop the scheme.
      if (end != std::string_view::npos) realm = std::string(text.substr(start, end - start));
    }
    // A Digest value replaces whatever was found before, while a Basic one is kept only if it
    // comes first: both ["Basic realm=\"a\"", "Digest realm=\"b\""] and the reverse order give
    // Digest with "b".
    if (!found || method == URLAuthenticationMethod::HTTPDigest) found.emplace(method, realm);
  }
  return found;
}

// Within this file, stored credentials only take their method from parseChallenge, so only the two
// HTTP schemes reach this mapping.
long curlAuthFor(URLAuthenticationMethod method) {
  return method == URLAuthenticationMethod::HTTPDigest ? CURLAUTH_DIGEST : CURLAUTH_BASIC;
}

}  // namespace

// The request is copied from the task, and the configuration is copied once. If the host is
// already gone, configuration_ stays default-constructed.
URLTransfer::URLTransfer(std::weak_ptr<URLTransferHost> host, std::shared_ptr<URLSessionTask> task)
    : host_(std::move(host)), task_(std::move(task)), request_(task_->currentRequest()) {
  if (auto host = host_.lock()) configuration_ = host->configuration();
}

// finishDownload and takeResumeData reset downloadFile_ before returning, so the file handed to
// the delegate and a partial file kept for resuming are not unlinked here.
URLTransfer::~URLTransfer() {
  releaseHandle();
  if (downloadFile_) ::unlink(downloadFile_->path().c_str());
}

// started_ is the base for the resource timeout across all attempts, redirects and delegate waits.
void URLTransfer::start() {
  started_ = std::chrono::steady_clock::now();
  lastActivity_ = started_;
  if (task_->kind() == URLSessionTask::Kind::Download) {
    // With resume data, the partial file is reopened and the request asks for the rest of it: an
    // offset of 1000 gives "Range: bytes=1000-". If-Range makes the server send the whole body
    // when the validator no longer matches, and resumeDownload handles either answer.
    if (task_->resume_) {
      downloadFile_ = task_->resume_->openPartialFile();
      if (downloadFile_) {
        resumeOffset_ = task_->resume_->offset;
        request_.headers.setValue("Range", "bytes=" + std::to_string(*resumeOffset_) + "-");
        request_.headers.setValue("If-Range", task_->resume_->validator);
      }
    }
    // Used when there is no resume data or the partial file could not be opened; in that case no
    // Range header is sent.
    if (!downloadFile_)
      downloadFile_ = Directories::createTemporaryFile(DownloadResumeData::kFilePrefix);
    if (!downloadFile_) {
      fail(kURLErrorCannotCreateFile);
      return;
    }
  }
  beginAttempt();
}

// GET and HEAD never send a body, even when one is set. Other methods send one when the task has a
// body source or the request carries httpBody.
bool URLTransfer::sendsBody() const {
  std::string method = request_.method();
  if (method == "GET" || method == "HEAD") return false;
  return task_->bodySource_ != URLSessionTask::BodySource::None || request_.httpBody.has_value();
}

// ended_ is checked because delegate answers can arrive after the transfer has ended. attempt_ is
// the token that posted steps compare against, and attempts_ is checked against the limit.
void URLTransfer::beginAttempt() {
  if (ended_) return;
  ++attempt_;
  if (++attempts_ > kMaxAttempts) {
    fail(kURLErrorHTTPTooManyRedirects);
    return;
  }
  // File URLs are allowed only for the caller's own first request, never after a redirect or an
  // authentication retry.
  bool firstRequest = attempts_ == 1 && redirects_ == 0;
  if (auto code =
          URLRequestPolicy::refusal(request_, firstRequest && configuration_.allowsFileURLs)) {
    if (request_.url) {
      LogSink::Log("URLSession: refused " + URLRequestPolicy::loggableString(*request_.url));
    }
    fail(*code);
    return;
  }
  // The response state of the attempt before is gone; the task keeps the last response.
  status_ = 0;
  responseHeaders_ = {};
  setCookies_.clear();
  authenticate_.clear();
  proxyAuthenticate_.clear();
  headersHandled_ = false;
  bodyMode_ = BodyMode::Undecided;
  buffered_.clear();
  finishedCode_.reset();
  bodyOffset_ = 0;
  bodyFailed_ = false;
  lastReportedSent_ = 0;
  // Dropping the stream and closing the body file makes the new attempt ask for a new stream or
  // reopen the file at offset 0.
  stream_.reset();
  if (bodyFile_ >= 0) {
    ::close(bodyFile_);
    bodyFile_ = -1;
  }
  {
    // The task's current request is written under the task's mutex, as its response is in
    // decideResponse and handleRedirect.
    std::lock_guard lock(task_->mutex_);
    task_->currentRequest_ = request_;
  }

  if (sendsBody() && task_->bodySource_ == URLSessionTask::BodySource::Stream) {
    // Every attempt sends the body from its start, so each asks the delegate for a new stream.
    waitingForDelegate_ = true;
    // The attempt number is captured so an answer meant for an earlier attempt is ignored in the
    // step below.
    auto answer = answerer();
    uint64_t attempt = attempt_;
    askDelegate([answer, attempt](URLSession& session, URLSessionDelegate& delegate,
                                  const std::shared_ptr<URLSessionTask>& task) {
      delegate.needNewBodyStream(session, task, [answer, attempt](std::shared_ptr<InputStream> s) {
        answer([attempt, s](URLTransfer& transfer) {
          if (transfer.attempt_ != attempt || transfer.ended_) return;
          transfer.waitingForDelegate_ = false;
          transfer.lastActivity_ = std::chrono::steady_clock::now();
          // A delegate that gives no stream ends the task with the body-stream-exhausted error.
          if (!s) {
            transfer.fail(kURLErrorRequestBodyStreamExhausted);
            return;
          }
          transfer.stream_ = s;
          transfer.startHandle();
        });
      });
    });
    return;
  }
  // Bodies from bytes, a file or the request's httpBody need no delegate answer, so the handle
  // starts at once.
  startHandle();
}

// Also called from the body-stream answer, which is why ended_ is checked again here.
void URLTransfer::startHandle() {
  if (ended_) return;
  if (task_->bodySource_ == URLSessionTask::BodySource::File && sendsBody()) {
    // The file is reopened on every attempt, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    bodyFile_ = ::open(task_->bodyFilePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (bodyFile_ < 0) {
      fail(kURLErrorFileDoesNotExist);
      return;
    }
  }
  if (!configureHandle()) {
    fail(kURLErrorUnknown);
    return;
  }
  // The handler does not touch the transfer directly. It posts to the host, and the posted step
  // checks that the transfer still exists, the attempt matches and a send is paused before
  // resuming the upload.
  if (stream_) {
    std::weak_ptr<URLTransfer> weak = weak_from_this();
    std::weak_ptr<URLTransferHost> host = host_;
    uint64_t attempt = attempt_;
    stream_->setReadableHandler([weak, host, attempt] {
      if (auto strongHost = host.lock()) {
        strongHost->post([weak, attempt] {
          auto transfer = weak.lock();
          if (!transfer || transfer->attempt_ != attempt || !transfer->pausedSend_) return;
          transfer->pausedSend_ = false;
          transfer->updatePause();
        });
      }
    });
  }
  lastActivity_ = std::chrono::steady_clock::now();
  // The host receives the handle only after configuration succeeded, so libcurl never runs a
  // half-configured handle.
  if (auto host = host_.lock()) host->addHandle(handle_);
}

// Builds a new handle for each attempt; releaseHandle first drops the previous handle and header
// list so nothing from the earlier attempt carries over.
bool URLTransfer::configureHandle() {
  releaseHandle();
  handle_ = curl_easy_init();
  if (!handle_) return false;
  const URL& url = *request_.url;
  bool loopback = URLRequestPolicy::isLoopbackHost(url.host());
  // A request timeout of zero or less falls back to the configuration's value.
  double idle = request_.timeoutInterval > 0 ? request_.timeoutInterval
                                             : configuration_.timeoutIntervalForRequest;

  // CURLOPT_PRIVATE stores this pointer on the handle, where it can be read back with
  // CURLINFO_PRIVATE once the handle finishes.
  curl_easy_setopt(handle_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(handle_, CURLOPT_URL, url.absoluteString().c_str());
  // errorBuffer_ is a member, so it lives as long as the handle does.
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
  // NOSIGNAL keeps libcurl from using signals, which it requires when it runs outside the main
  // thread.
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, url.scheme() == "file" ? "file" : "http,https");
  curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are the delegate's to follow, one request at a time.
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
  // Credentials are not resent to another host even if libcurl followed a redirect itself.
  curl_easy_setopt(handle_, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only a TLS 1.3 minimum asks for 1.3; every other setting gets TLS 1.2 as the floor.
  curl_easy_setopt(handle_, CURLOPT_SSLVERSION,
                   configuration_.TLSMinimumSupportedProtocolVersion == TLSProtocolVersion::TLS13
                       ? CURL_SSLVERSION_TLSv1_3
                       : CURL_SSLVERSION_TLSv1_2);
  // CERTINFO makes the peer's chain readable in beginResponseDecisions for the server-trust
  // challenge.
  curl_easy_setopt(handle_, CURLOPT_CERTINFO, 1L);
  if (configuration_.additionalCAFile) {
    curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &URLTransfer::sslContextCallback);
    curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, this);
  }
  // Long enough for any idle time the caller can mean, and clear of overflowing a long.
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::clamp(idle, 0.001, 1e6) * 1000));
  // A loopback host never goes through a proxy; "*" also bypasses proxies that libcurl picks up
  // from the environment.
  if (loopback) {
    curl_easy_setopt(handle_, CURLOPT_NOPROXY, "*");
  } else if (configuration_.proxyURL) {
    curl_easy_setopt(handle_, CURLOPT_PROXY, configuration_.proxyURL->c_str());
  }

  curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &URLTransfer::headerCallback);
  curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &URLTransfer::writeCallback);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  // Without NOPROGRESS set to 0, libcurl never calls the transfer-info callback that reports sent
  // bytes.
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &URLTransfer::progressCallback);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);

  // The method and the body.
  std::string method = request_.method();
  // -1 means the length is unknown, which libcurl treats as an upload of unknown size.
  int64_t bodyLength = -1;
  if (sendsBody()) {
    switch (task_->bodySource_) {
      case URLSessionTask::BodySource::Bytes:
        bodyBytes_ = task_->bodyBytes_;
        bodyLength = static_cast<int64_t>(bodyBytes_.size());
        break;
      case URLSessionTask::BodySource::File: {
        struct stat info {};
        // A pipe or other non-regular file leaves the length unknown.
        if (::fstat(bodyFile_, &info) == 0 && S_ISREG(info.st_mode)) bodyLength = info.st_size;
        break;
      }
      case URLSessionTask::BodySource::Stream:
        // A stream's length comes only from a Content-Length header the caller set; a value that
        // does not parse leaves it unknown.
        if (auto declared = request_.headers.value("Content-Length")) {
          if (auto length = ParseInt64(TrimWhitespace(*declared))) bodyLength = *length;
        }
        break;
      case URLSessionTask::BodySource::None:
        bodyBytes_ = request_.httpBody.value_or(Data());
        bodyLength = static_cast<int64_t>(bodyBytes_.size());
        break;
    }
    // A data task's body is the request's own (a redirect may have changed it).
    if (task_->kind() == URLSessionTask::Kind::Data && request_.httpBody) {
      bodyBytes_ = *request_.httpBody;
      bodyLength = static_cast<int64_t>(bodyBytes_.size());
    }
    // progressCallback reports this value to the delegate as the expected total.
    task_->bytesExpectedToSend_ = bodyLength;
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bodyLength));
    curl_easy_setopt(handle_, CURLOPT_READFUNCTION, &URLTransfer::readCallback);
    curl_easy_setopt(handle_, CURLOPT_READDATA, this);
    curl_easy_setopt(handle_, CURLOPT_SEEKFUNCTION, &URLTransfer::seekCallback);
    curl_easy_setopt(handle_, CURLOPT_SEEKDATA, this);
    // UPLOAD on its own would send PUT, so the request's own method is set explicitly.
    curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || method == "PUT" || method == "PATCH") {
    // No body: an empty one with its length, as servers expect of these methods.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Header fields; the policy refused unsafe ones before any handle existed.
  for (const auto& [name, value] : request_.headers.fields()) {
    // An empty value uses libcurl's "Name;" form, which sends the header with no value; "Name:"
    // would remove the header instead.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  // An empty "Expect:" stops libcurl from adding Expect: 100-continue to uploads.
  if (!request_.headers.value("Expect")) headerList_ = curl_slist_append(headerList_, "Expect:");
  // An empty string enables every encoding libcurl supports and makes it decode the body, so the
  // delegate receives decoded bytes.
  if (!request_.headers.value("Accept-Encoding"))
    curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "");
  // Stored cookies are added only when the caller set no Cookie header, and a value that fails
  // isSafeValue is not sent.
  if (configuration_.HTTPCookieStorage && !request_.headers.value("Cookie")) {
    auto cookies = configuration_.HTTPCookieStorage->cookieHeaderForURL(url);
    if (cookies && !cookies->empty() && HTTPHeaderFields::isSafeValue(*cookies)) {
      headerList_ = curl_slist_append(headerList_, ("Cookie: " + *cookies).c_str());
    }
  }
  // headerList_ must stay alive while the handle uses it; releaseHandle frees it after the
  // handle's cleanup.
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headerList_);

  // Credentials the delegate gave for this origin, and for the proxy.
  usedCredentials_.clear();
  // Credentials are keyed by origin, and the proxy's are keyed by "proxy". usedCredentials_
  // records which ones this attempt sent so handleChallenge can count a failure.
  std::string origin = URLRequestPolicy::origin(url);
  if (auto it = credentials_.find(origin); it != credentials_.end()) {
    curl_easy_setopt(handle_, CURLOPT_HTTPAUTH, curlAuthFor(it->second.method));
    curl_easy_setopt(handle_, CURLOPT_USERNAME, it->second.credential.user.c_str());
    curl_easy_setopt(handle_, CURLOPT_PASSWORD, it->second.credential.password.c_str());
    usedCredentials_.insert(origin);
  }
  // A loopback request skips proxy credentials because it was set to bypass the proxy.
  if (auto it = credentials_.find("proxy"); it != credentials_.end() && !loopback) {
    curl_easy_setopt(handle_, CURLOPT_PROXYAUTH, curlAuthFor(it->second.method));
    curl_easy_setopt(handle_, CURLOPT_PROXYUSERNAME, it->second.credential.user.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROXYPASSWORD, it->second.credential.password.c_str());
    usedCredentials_.insert("proxy");
  }
  return true;
}

// The handle is removed from the host before curl_easy_cleanup, because libcurl requires removing
// an easy handle from its multi handle before freeing it.
void URLTransfer::releaseHandle() {
  if (handle_) {
    if (auto host = host_.lock()) host->removeHandle(handle_);
    curl_easy_cleanup(handle_);
    handle_ = nullptr;
  }
  if (headerList_) {
    curl_slist_free_all(headerList_);
    headerList_ = nullptr;
  }
  // Pause flags belong to the handle being freed; the next handle starts unpaused.
  pausedReceive_ = false;
  pausedSend_ = false;
  // The stream stops calling back into this transfer once its handle is gone.
  if (stream_) stream_->setReadableHandler(nullptr);
}

// libcurl calls this while it builds the TLS context. A file that fails to load fails the
// handshake with the bad-CA-file code.
CURLcode URLTransfer::sslContextCallback(CURL*, void* sslContext, void* self) {
  auto* transfer = static_cast<URLTransfer*>(self);
  // Added to the system's roots, never in place of them.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (!X509_STORE_load_file(store, transfer->configuration_.additionalCAFile->c_str())) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

size_t URLTransfer::headerCallback(char* data, size_t size, size_t count, void* self) {
  return static_cast<URLTransfer*>(self)->onHeader(std::string_view(data, size * count));
}

// Every path returns the full line length; returning less would make libcurl abort the transfer.
size_t URLTransfer::onHeader(std::string_view line) {
  lastActivity_ = std::chrono::steady_clock::now();
  std::string_view text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.starts_with("HTTP/")) {
    // A new response begins (an interim one, the proxy's, or libcurl's own authentication
    // round): only the last one counts.
    auto space = text.find(' ');
    status_ = 0;
    if (space != std::string_view::npos) {
      // "HTTP/1.1 200 OK" has its first space at 8, so the three characters after it parse as 200;
      // "HTTP/2 404" gives 404. Non-numeric text gives 0.
      status_ = static_cast<int>(ParseInt64(text.substr(space + 1, 3)).value_or(0));
    }
    responseHeaders_ = {};
    setCookies_.clear();
    authenticate_.clear();
    proxyAuthenticate_.clear();
    return line.size();
  }
  auto colon = text.find(':');
  // Lines with no colon, such as the blank line ending a header block, are skipped.
  if (colon == std::string_view::npos || colon == 0) return line.size();
  std::string name(TrimWhitespace(text.substr(0, colon)));
  std::string value(TrimWhitespace(text.substr(colon + 1)));
  if (EqualsIgnoringASCIICase(name, "Set-Cookie")) setCookies_.push_back(value);
  if (EqualsIgnoringASCIICase(name, "WWW-Authenticate")) authenticate_.push_back(value);
  if (EqualsIgnoringASCIICase(name, "Proxy-Authenticate")) proxyAuthenticate_.push_back(value);
  // Every field is kept in the response headers, including the three collected above.
  responseHeaders_.addValue(name, value);
  return line.size();
}

size_t URLTransfer::writeCallback(char* data, size_t size, size_t count, void* self) {
  return static_cast<URLTransfer*>(self)->onWrite(data, size * count);
}

// Returning 0 once the transfer has ended makes libcurl stop with a write error.
size_t URLTransfer::onWrite(const char* data, size_t length) {
  lastActivity_ = std::chrono::steady_clock::now();
  if (ended_) return 0;
  // The first body bytes trigger the response decisions. For a file URL, beginResponseDecisions
  // sets status 200, the data task then waits for the delegate, and its bytes fall through to the
  // buffer below.
  if (!headersHandled_ && beginResponseDecisions() && request_.url->scheme() != "file") {
    // libcurl hands the same bytes again once the delegate has decided. Reading a file cannot
    // pause; its bytes wait in the buffer instead.
    pausedReceive_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Buffer mode keeps the body of a redirect or challenge in case it becomes final; while a
  // decision is pending, bytes are held until the answer comes.
  if (bodyMode_ == BodyMode::Buffer || waitingForDelegate_) {
    buffered_.append(data, length);
  } else {
    deliverBody(reinterpret_cast<const uint8_t*>(data), length);
    // Returning 0 fails the transfer; handleDidFinish then reports the write error because
    // fileFailed_ is set.
    if (fileFailed_) return 0;
  }
  return length;
}

size_t URLTransfer::readCallback(char* data, size_t size, size_t count, void* self) {
  return static_cast<URLTransfer*>(self)->onRead(data, size * count);
}

// Returning 0 tells libcurl the body has ended.
size_t URLTransfer::onRead(char* buffer, size_t capacity) {
  lastActivity_ = std::chrono::steady_clock::now();
  if (task_->bodySource_ == URLSessionTask::BodySource::File && bodyFile_ >= 0) {
    ssize_t length = ::read(bodyFile_, buffer, capacity);
    if (length < 0) {
      bodyFailed_ = true;
      return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(length);
  }
  if (stream_) {
    auto result = stream_->read(reinterpret_cast<uint8_t*>(buffer), capacity);
    switch (result.status) {
      case InputStream::Status::Bytes:
        return result.length;
      case InputStream::Status::End:
        return 0;
      case InputStream::Status::WouldBlock:
        pausedSend_ = true;
        return CURL_READFUNC_PAUSE;
      case InputStream::Status::Failed:
        bodyFailed_ = true;
        return CURL_READFUNC_ABORT;
    }
  }
  // The inner min keeps an offset past the end from underflowing. With 10 body bytes, an offset of
  // 4 and a capacity of 16384, 6 bytes are copied.
  size_t length = std::min(capacity, bodyBytes_.size() - std::min(bodyOffset_, bodyBytes_.size()));
  std::memcpy(buffer, bodyBytes_.bytes() + bodyOffset_, length);
  bodyOffset_ += length;
  return length;
}

// libcurl calls this when it has to send the body again from an offset. Only absolute,
// non-negative offsets are accepted.
int URLTransfer::seekCallback(void* self, curl_off_t offset, int origin) {
  auto* transfer = static_cast<URLTransfer*>(self);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  if (transfer->bodyFile_ >= 0) {
    return ::lseek(transfer->bodyFile_, offset, SEEK_SET) == offset ? CURL_SEEKFUNC_OK
                                                                    : CURL_SEEKFUNC_FAIL;
  }
  // A stream cannot go back: the attempt restarts with a new stream from the delegate.
  if (transfer->stream_) return CURL_SEEKFUNC_CANTSEEK;
  // An offset equal to the size is accepted and leaves nothing to send.
  if (static_cast<uint64_t>(offset) > transfer->bodyBytes_.size()) return CURL_SEEKFUNC_FAIL;
  transfer->bodyOffset_ = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// Only the upload count is used, and each call reports the growth since the last one. Readings of
// 4096 and then 10000 report 4096 and then 5904, each with the running total. Each attempt resets
// the baseline to 0.
int URLTransfer::progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t,
                                  curl_off_t ulnow) {
  auto* transfer = static_cast<URLTransfer*>(self);
  if (ulnow > transfer->lastReportedSent_) {
    int64_t sent = ulnow - transfer->lastReportedSent_;
    transfer->lastReportedSent_ = ulnow;
    transfer->lastActivity_ = std::chrono::steady_clock::now();
    transfer->task_->bytesSent_ = ulnow;
    int64_t total = ulnow;
    int64_t expected = transfer->task_->bytesExpectedToSend_;
    transfer->askDelegate([sent, total, expected](URLSession& session, URLSessionDelegate& delegate,
                                                  const std::shared_ptr<URLSessionTask>& task) {
      delegate.didSendBodyData(session, task, sent, total, expected);
    });
  }
  // Returning non-zero would abort the transfer, so 0 always lets it go on.
  return 0;
}

// curl_easy_pause sets both directions in one call, so the mask must carry both flags; a mask of 0
// resumes both.
void URLTransfer::updatePause() {
  if (!handle_) return;
  curl_easy_pause(handle_,
                  (pausedReceive_ ? CURLPAUSE_RECV : 0) | (pausedSend_ ? CURLPAUSE_SEND : 0));
}

HTTPURLResponse URLTransfer::currentResponse() const {
  return HTTPURLResponse(*request_.url, status_, responseHeaders_);
}

// Runs once per attempt, guarded by headersHandled_, and returns true while a decision is still
// outstanding.
bool URLTransfer::beginResponseDecisions() {
  headersHandled_ = true;
  // A file has no status line.
  if (request_.url->scheme() == "file" && status_ == 0) status_ = 200;
  // Cookies are stored for every response that reaches here, redirects and challenges included.
  if (configuration_.HTTPCookieStorage && !setCookies_.empty()) {
    configuration_.HTTPCookieStorage->storeSetCookieHeaders(setCookies_, *request_.url);
  }
  std::string origin = URLRequestPolicy::origin(*request_.url);
  // trustedOrigins_ lasts for the whole transfer, so the trust question is asked at most once per
  // origin, even across redirects and retries.
  if (request_.url->scheme() != "https" || trustedOrigins_.count(origin)) {
    decideResponse(false);
    return waitingForDelegate_;
  }
  // The peer passed verification; the delegate may still refuse it, never accept more.
  trustedOrigins_.insert(origin);
  URLAuthenticationChallenge challenge;
  challenge.protectionSpace.host = request_.url->host();
  // 443 is used when the URL gives no port and has no default one.
  challenge.protectionSpace.port = request_.url->effectivePort().value_or(443);
  challenge.protectionSpace.protocol = "https";
  challenge.protectionSpace.authenticationMethod = URLAuthenticationMethod::ServerTrust;
  ServerTrust trust;
  trust.host = request_.url->host();
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(handle_, CURLINFO_CERTINFO, &info) == CURLE_OK && info) {
    for (int i = 0; i < info->num_of_certs; ++i) {
      for (curl_slist* item = info->certinfo[i]; item; item = item->next) {
        std::string_view field(item->data);
        // Only fields starting with "Cert:" are collected; substr(5) drops that prefix.
        if (field.starts_with("Cert:")) trust.certificates.emplace_back(field.substr(5));
      }
    }
  }
  challenge.serverTrust = std::move(trust);
  waitingForDelegate_ = true;
  auto answer = answerer();
  uint64_t attempt = attempt_;
  askDelegate([answer, attempt, challenge](URLSession& session, URLSessionDelegate& delegate,
                                           const std::shared_ptr<URLSessionTask>& task) {
    delegate.didReceiveChallenge(
        session, task, challenge,
        [answer, attempt](AuthChallengeDisposition disposition, std::optional<URLCredential>) {
          answer([attempt, disposition](URLTransfer& transfer) {
            if (transfer.attempt_ != attempt || transfer.ended_) return;
            // Every other disposition accepts the peer that libcurl already verified.
            if (disposition == AuthChallengeDisposition::CancelAuthenticationChallenge) {
              transfer.fail(kURLErrorCancelled);
              return;
            }
            transfer.decideResponse(false);
            // decideResponse may itself ask the delegate; only when it does not do the decisions
            // finish here.
            if (!transfer.waitingForDelegate_) transfer.responseDecisionsDone();
          });
        });
  });
  // The trust question is outstanding, so the caller must wait.
  return true;
}

// final is true when a redirect or challenge is not going to be followed, so its response is
// delivered as the task's own.
void URLTransfer::decideResponse(bool final) {
  waitingForDelegate_ = false;
  // A 3xx response without Location is final, and a 401 or 407 counts as a challenge only if it
  // names Basic or Digest.
  bool redirect = isRedirectStatus(status_) && responseHeaders_.value("Location");
  bool challenge = (status_ == 401 && parseChallenge(authenticate_)) ||
                   (status_ == 407 && parseChallenge(proxyAuthenticate_));
  if (!final && (redirect || challenge)) {
    // Decided when the whole response is in: the body is kept in case it becomes the final one.
    bodyMode_ = BodyMode::Buffer;
    return;
  }
  {
    std::lock_guard lock(task_->mutex_);
    task_->response_ = currentResponse();
  }
  // This is the response's declared length, which can be -1 when unknown.
  task_->bytesExpectedToReceive_ = currentResponse().expectedContentLength();
  // Download tasks are not asked about the response; their body goes straight to the file.
  if (task_->kind() == URLSessionTask::Kind::Download) {
    if (resumeOffset_) resumeDownload();
    bodyMode_ = BodyMode::Deliver;
    return;
  }
  waitingForDelegate_ = true;
  auto answer = answerer();
  uint64_t attempt = attempt_;
  HTTPURLResponse response = currentResponse();
  askDelegate([answer, attempt, response](URLSession& session, URLSessionDelegate& delegate,
                                          const std::shared_ptr<URLSessionTask>& task) {
    delegate.didReceiveResponse(session, task, response, [answer, attempt](ResponseDisposition d) {
      answer([attempt, d](URLTransfer& transfer) {
        if (transfer.attempt_ != attempt || transfer.ended_) return;
        // Any answer other than Cancel lets the body through.
        if (d == ResponseDisposition::Cancel) {
          transfer.fail(kURLErrorCancelled);
          return;
        }
        transfer.waitingForDelegate_ = false;
        transfer.bodyMode_ = BodyMode::Deliver;
        transfer.responseDecisionsDone();
      });
    });
  });
}

// Resuming at 1000 with a 206 of length 500 gives offset 1000 and an expected 1500. A 200
// truncates the file and starts at 0, and an unknown length gives -1.
void URLTransfer::resumeDownload() {
  // 206 goes on after the partial file; any other answer is the whole body anew.
  int64_t offset = status_ == 206 ? *resumeOffset_ : 0;
  resumeOffset_.reset();
  if (offset == 0 && (::ftruncate(downloadFile_->fd(), 0) != 0 ||
                      ::lseek(downloadFile_->fd(), 0, SEEK_SET) != 0)) {
    // A failed truncate or seek sets fileFailed_, which later checks turn into a write error.
    fileFailed_ = true;
  }
  int64_t length = currentResponse().expectedContentLength();
  int64_t expected = length >= 0 ? offset + length : -1;
  task_->bytesReceived_ = offset;
  task_->bytesExpectedToReceive_ = expected;
  askDelegate([offset, expected](URLSession& session, URLSessionDelegate& delegate,
                                 const std::shared_ptr<URLSessionTask>& task) {
    delegate.didResumeAtOffset(session, task, offset, expected);
  });
}

// When libcurl finished while the delegate was deciding, finishedCode_ is set and the attempt
// completes here instead of in handleDidFinish.
void URLTransfer::responseDecisionsDone() {
  lastActivity_ = std::chrono::steady_clock::now();
  if (finishedCode_) {
    releaseHandle();
    completeAttempt();
    return;
  }
  // The bytes held while the decision was pending are delivered before the paused receive resumes,
  // so order is kept.
  if (bodyMode_ == BodyMode::Deliver && !buffered_.empty()) {
    Data body = buffered_.take();
    deliverBody(body.bytes(), body.size());
    if (fileFailed_) {
      fail(kURLErrorCannotWriteToFile);
      return;
    }
  }
  // Resuming makes libcurl deliver again the chunk that onWrite refused with a pause.
  if (pausedReceive_) {
    pausedReceive_ = false;
    updatePause();
  }
}

// finishedCode_ is set only here and in deliverFinalResponse, which tells responseDecisionsDone
// that libcurl has finished.
void URLTransfer::handleDidFinish(CURLcode code) {
  if (ended_) return;
  if (code != CURLE_OK) {
    long connectCode = 0;
    // A proxy refusing CONNECT with 407 reaches here as an error; when it names Basic or Digest,
    // it becomes a proxy challenge instead of a failure.
    curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 407 && parseChallenge(proxyAuthenticate_)) {
      status_ = 407;
      releaseHandle();
      finishedCode_ = CURLE_OK;
      handleChallenge(true);
      return;
    }
    // A stream that libcurl could not rewind restarts the whole attempt with a new stream, but
    // only while no more than 3 attempts have run in total.
    if (code == CURLE_SEND_FAIL_REWIND && stream_ && attempts_ <= kMaxRewindRestarts) {
      releaseHandle();
      beginAttempt();
      return;
    }
    long verifyResult = 0;
    // The TLS verification result lets certificate failures map to their own error codes.
    curl_easy_getinfo(handle_, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    int64_t urlCode = URLErrorCodeForCurlCode(code, verifyResult);
    // A write failure takes precedence over a body failure, and both replace the code mapped from
    // libcurl.
    if (bodyFailed_) urlCode = kURLErrorRequestBodyStreamExhausted;
    if (fileFailed_) urlCode = kURLErrorCannotWriteToFile;
    LogSink::Log("URLSession: " + URLRequestPolicy::loggableString(*request_.url) + " failed (" +
                 std::to_string(urlCode) + "): " + curl_easy_strerror(code));
    fail(urlCode);
    return;
  }
  finishedCode_ = code;
  // The handle stays while the decisions are asked for: the server trust reads its certificates.
  if (!headersHandled_ && beginResponseDecisions()) return;
  releaseHandle();
  completeAttempt();
}

// While a decision is outstanding, this returns at once; the answer's step continues through
// responseDecisionsDone.
void URLTransfer::completeAttempt() {
  if (ended_ || waitingForDelegate_) return;
  // Buffer mode is set only for a redirect or a challenge, so a status that is not a redirect
  // means 401 or 407.
  if (bodyMode_ == BodyMode::Buffer) {
    if (isRedirectStatus(status_)) {
      handleRedirect();
    } else {
      handleChallenge(status_ == 407);
    }
    return;
  }
  if (!buffered_.empty()) {
    Data body = buffered_.take();
    deliverBody(body.bytes(), body.size());
    if (fileFailed_) {
      fail(kURLErrorCannotWriteToFile);
      return;
    }
  }
  finishSuccessfully();
}

void URLTransfer::handleRedirect() {
  // The redirect response becomes the task's response even if the redirect is not followed.
  HTTPURLResponse response = currentResponse();
  {
    std::lock_guard lock(task_->mutex_);
    task_->response_ = response;
  }
  // A relative Location resolves against the current URL; one that does not parse makes this
  // response final.
  auto target = URL::fromString(*responseHeaders_.value("Location"), *request_.url);
  if (!target) {
    deliverFinalResponse();
    return;
  }
  // The 17th redirect fails the task.
  if (++redirects_ > kMaxRedirects) {
    fail(kURLErrorHTTPTooManyRedirects);
    return;
  }
  URLRequest proposed = request_;
  proposed.url = *target;
  std::string method = request_.method();
  // A 303 turns any method except HEAD into GET, and a 301 or 302 turns POST into GET, dropping
  // the body and its headers. A 307 or 308 keeps the method and body.
  if ((status_ == 303 && method != "HEAD") ||
      ((status_ == 301 || status_ == 302) && method == "POST")) {
    proposed.httpMethod = "GET";
    proposed.httpBody.reset();
    proposed.headers.setValue("Content-Type", std::nullopt);
    proposed.headers.setValue("Content-Length", std::nullopt);
  }
  // The proposal is checked before the delegate sees it, and followRedirect checks whatever the
  // delegate returns.
  if (auto code = URLRequestPolicy::refusal(proposed, false)) {
    LogSink::Log("URLSession: refused redirect to " + URLRequestPolicy::loggableString(*target));
    fail(*code);
    return;
  }
  waitingForDelegate_ = true;
  auto answer = answerer();
  uint64_t attempt = attempt_;
  askDelegate([answer, attempt, response, proposed](URLSession& session,
                                                    URLSessionDelegate& delegate,
                                                    const std::shared_ptr<URLSessionTask>& task) {
    delegate.willPerformHTTPRedirection(
        session, task, response, proposed, [answer, attempt](std::optional<URLRequest> chosen) {
          answer([attempt, chosen = std::move(chosen)](URLTransfer& transfer) {
            if (transfer.attempt_ != attempt || transfer.ended_) return;
            transfer.waitingForDelegate_ = false;
            transfer.followRedirect(chosen);
          });
        });
  });
}

// An empty request means the delegate declined, so the redirect response is delivered as final.
void URLTransfer::followRedirect(std::optional<URLRequest> request) {
  if (!request) {
    deliverFinalResponse();
    return;
  }
  if (auto code = URLRequestPolicy::refusal(*request, false)) {
    if (request->url) {
      LogSink::Log("URLSession: refused redirect to " +
                   URLRequestPolicy::loggableString(*request->url));
    }
    fail(*code);
    return;
  }
  // Stored credentials are keyed by origin, so they are not applied to the new origin either.
  if (URLRequestPolicy::origin(*request->url) != URLRequestPolicy::origin(*request_.url)) {
    // Whatever the caller carried over, credentials stay with the origin they were meant for.
    request->headers.setValue("Authorization", std::nullopt);
    request->headers.setValue("Proxy-Authorization", std::nullopt);
    request->headers.setValue("Cookie", std::nullopt);
  }
  request_ = std::move(*request);
  beginAttempt();
}

// A 401 uses the server's challenge values, and a 407 uses the proxy's.
void URLTransfer::handleChallenge(bool proxy) {
  auto parsed = parseChallenge(proxy ? proxyAuthenticate_ : authenticate_);
  if (!parsed) {
    deliverFinalResponse();
    return;
  }
  std::string key = proxy ? "proxy" : URLRequestPolicy::origin(*request_.url);
  // A failure counts only if this attempt sent credentials for the key. The first 401 is asked
  // with count 0, and a 401 after answering with credentials is asked with 1.
  if (usedCredentials_.count(key)) ++failures_[key];
  URLAuthenticationChallenge challenge;
  // A proxy's space is the proxy's own address when the configuration names it.
  std::optional<URL> proxyURL =
      proxy && configuration_.proxyURL ? URL::fromString(*configuration_.proxyURL) : std::nullopt;
  const URL& spaceURL = proxyURL ? *proxyURL : *request_.url;
  challenge.protectionSpace.host = spaceURL.host();
  // Port 0 stands for a URL with no port and no default one.
  challenge.protectionSpace.port = spaceURL.effectivePort().value_or(0);
  challenge.protectionSpace.protocol = spaceURL.scheme();
  challenge.protectionSpace.realm = parsed->second;
  challenge.protectionSpace.authenticationMethod = parsed->first;
  challenge.protectionSpace.isProxy = proxy;
  challenge.previousFailureCount = failures_[key];
  URLAuthenticationMethod method = parsed->first;

  waitingForDelegate_ = true;
  auto answer = answerer();
  uint64_t attempt = attempt_;
  askDelegate(
      [answer, attempt, challenge, key, method](URLSession& session, URLSessionDelegate& delegate,
                                                const std::shared_ptr<URLSessionTask>& task) {
        delegate.didReceiveChallenge(
            session, task, challenge,
            [answer, attempt, key, method](AuthChallengeDisposition disposition,
                                           std::optional<URLCredential> credential) {
              answer([attempt, key, method, disposition, credential](URLTransfer& transfer) {
                if (transfer.attempt_ != attempt || transfer.ended_) return;
                transfer.waitingForDelegate_ = false;
                if (disposition == AuthChallengeDisposition::CancelAuthenticationChallenge) {
                  transfer.fail(kURLErrorCancelled);
                } else if (disposition == AuthChallengeDisposition::UseCredential && credential &&
                           !credential->trustsServer) {
                  // configureHandle applies the stored credential on the attempt that starts next.
                  transfer.credentials_[key] = StoredCredential{method, *credential};
                  transfer.beginAttempt();
                } else {
                  transfer.deliverFinalResponse();
                }
              });
            });
      });
}

void URLTransfer::deliverFinalResponse() {
  // A redirect not followed or a challenge not answered: its response is the task's, and the
  // body kept so far is delivered once the response is allowed (completeAttempt).
  finishedCode_ = CURLE_OK;
  decideResponse(true);
  if (!waitingForDelegate_) completeAttempt();
}

// bytesReceived_ grows before the write, even if the write then fails.
void URLTransfer::deliverBody(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  task_->bytesReceived_ += static_cast<int64_t>(length);
  if (task_->kind() == URLSessionTask::Kind::Download) {
    size_t written = 0;
    while (written < length) {
      // Writes loop over partial writes and retry when interrupted.
      ssize_t n = ::write(downloadFile_->fd(), bytes + written, length - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        fileFailed_ = true;
        return;
      }
      written += static_cast<size_t>(n);
    }
    int64_t total = task_->bytesReceived_;
    int64_t expected = task_->bytesExpectedToReceive_;
    // When more arrived than the response declared, the expected total is reported as unknown
    // rather than as a number smaller than the total.
    if (expected >= 0 && expected < total) expected = -1;
    askDelegate([length, total, expected](URLSession& session, URLSessionDelegate& delegate,
                                          const std::shared_ptr<URLSessionTask>& task) {
      delegate.didWriteData(session, task, static_cast<int64_t>(length), total, expected);
    });
    return;
  }
  // The bytes are copied because libcurl reuses its buffer after the callback returns.
  Data chunk(bytes, length);
  askDelegate([chunk](URLSession& session, URLSessionDelegate& delegate,
                      const std::shared_ptr<URLSessionTask>& task) {
    delegate.didReceiveData(session, task, chunk);
  });
}

// A data task asks about caching and completes only once the answer arrives; the answer's step
// checks only ended_.
void URLTransfer::finishSuccessfully() {
  if (ended_) return;
  if (task_->kind() == URLSessionTask::Kind::Download) {
    finishDownload();
    return;
  }
  waitingForDelegate_ = true;
  auto answer = answerer();
  HTTPURLResponse response = currentResponse();
  askDelegate([answer, response](URLSession& session, URLSessionDelegate& delegate,
                                 const std::shared_ptr<URLSessionTask>& task) {
    // Nothing is cached whatever the answer: sessions are ephemeral.
    delegate.willCacheResponse(session, task, response, [answer](std::optional<HTTPURLResponse>) {
      answer([](URLTransfer& transfer) {
        if (!transfer.ended_) transfer.complete(std::nullopt);
      });
    });
  });
}

// A failed close fails the task with a write error instead of handing over a possibly incomplete
// file.
void URLTransfer::finishDownload() {
  std::string path = downloadFile_->path();
  if (!downloadFile_->close()) {
    fail(kURLErrorCannotWriteToFile);
    return;
  }
  // The file is the delegate's while its callback runs and is removed right after (or when
  // the callback is dropped because the task was cancelled meanwhile).
  downloadFile_.reset();
  // This shared_ptr holds no object, only a deleter. The file is unlinked when the last copy of
  // the question below is destroyed, whether the delegate ran or the question was dropped.
  auto remover = std::shared_ptr<void>(nullptr, [path](void*) { ::unlink(path.c_str()); });
  URL location = URL::fileURLWithPath(path);
  askDelegate([location, remover](URLSession& session, URLSessionDelegate& delegate,
                                  const std::shared_ptr<URLSessionTask>& task) {
    delegate.didFinishDownloadingToURL(session, task, location);
  });
  // Completion is requested after the download callback has been queued.
  complete(std::nullopt);
}

// A question is dropped without error when the host or the session is gone. It receives the
// session through raw and the task captured beside it.
void URLTransfer::askDelegate(
    std::function<void(URLSession&, URLSessionDelegate&, const std::shared_ptr<URLSessionTask>&)>
        question) {
  auto host = host_.lock();
  if (!host) return;
  auto session = host->session();
  if (!session) return;
  auto task = task_;
  URLSession* raw = session.get();
  session->deliver(task, [raw, task, question = std::move(question)](URLSessionDelegate& delegate) {
    question(*raw, delegate, task);
  });
}

// The returned function may be called from any thread. It posts the step to the host, and the step
// runs only if the transfer still exists; each step then checks attempt_ and ended_ itself.
std::function<void(std::function<void(URLTransfer&)>)> URLTransfer::answerer() {
  std::weak_ptr<URLTransfer> weak = weak_from_this();
  std::weak_ptr<URLTransferHost> host = host_;
  return [weak, host](std::function<void(URLTransfer&)> step) {
    auto strongHost = host.lock();
    if (!strongHost) return;
    strongHost->post([weak, step = std::move(step)] {
      if (auto transfer = weak.lock()) step(*transfer);
    });
  };
}

// With an idle time of 60 seconds, a transfer whose last activity was 61 seconds ago times out,
// but only while it has a handle and is neither waiting for the delegate nor paused for it.
void URLTransfer::checkDeadlines(std::chrono::steady_clock::time_point now) {
  if (ended_) return;
  double idle = request_.timeoutInterval > 0 ? request_.timeoutInterval
                                             : configuration_.timeoutIntervalForRequest;
  auto seconds = [](auto duration) { return std::chrono::duration<double>(duration).count(); };
  // The resource timeout runs from start() over all attempts and delegate waits.
  bool overResource = seconds(now - started_) > configuration_.timeoutIntervalForResource;
  // Time the delegate takes to decide is not the server's idleness.
  bool overIdle =
      handle_ && !waitingForDelegate_ && !pausedReceive_ && seconds(now - lastActivity_) > idle;
  if (overResource || overIdle) {
    LogSink::Log("URLSession: " + URLRequestPolicy::loggableString(*request_.url) + " timed out");
    fail(kURLErrorTimedOut);
  }
}

// Resume data is taken here because fail skips it for cancellation. When no session remains, the
// resume callback is not called.
void URLTransfer::cancel(bool produceResumeData,
                         std::function<void(std::optional<Data>)> resumeData) {
  if (ended_) return;
  if (produceResumeData && resumeData) {
    std::optional<Data> data = takeResumeData();
    auto host = host_.lock();
    if (auto session = host ? host->session() : nullptr) {
      // Queued before the completion, which follows at once.
      session->delegateQueue()->async([resumeData, data] { resumeData(data); });
    }
  }
  fail(kURLErrorCancelled);
}

// Resume data exists only for a download with bytes written, no write failure, a 200 or 206, and
// an ETag or Last-Modified validator. A 200 with an ETag after 5000 bytes gives resume data at
// offset 5000.
std::optional<Data> URLTransfer::takeResumeData() {
  auto response = task_->response();
  if (!downloadFile_ || fileFailed_ || !response || task_->bytesReceived_ <= 0 ||
      (response->statusCode != 200 && response->statusCode != 206)) {
    return std::nullopt;
  }
  auto validator = response->headers.value("ETag");
  if (!validator) validator = response->headers.value("Last-Modified");
  if (!validator) return std::nullopt;
  std::string path = downloadFile_->path();
  if (!downloadFile_->close()) return std::nullopt;
  // The partial file stays for the task that resumes it.
  downloadFile_.reset();
  // Only the file name after the last '/' is stored, with the URL, byte count and validator.
  DownloadResumeData resume{*request_.url, path.substr(path.rfind('/') + 1), task_->bytesReceived_,
                            *validator};
  return resume.encoded();
}

// Ends the transfer without a completion or transferDidEnd; the destructor still unlinks a
// download file it owns.
void URLTransfer::abandon() {
  ended_ = true;
  releaseHandle();
}

void URLTransfer::fail(int64_t code) {
  Error error = MakeURLError(code, request_.url ? &*request_.url : nullptr);
  // A download the network cut off can go on from where it stopped, like a cancelled one; a
  // cancellation hands its resume data to its own callback, and a failed write has none.
  if (code != kURLErrorCancelled && code != kURLErrorCannotWriteToFile) {
    if (std::optional<Data> resume = takeResumeData()) {
      error.userInfo.set(kURLSessionDownloadTaskResumeDataKey, *resume);
    }
  }
  complete(std::move(error));
}

// ended_ makes this run once, so later fail or complete calls do nothing.
void URLTransfer::complete(std::optional<Error> error) {
  if (ended_) return;
  ended_ = true;
  releaseHandle();
  if (bodyFile_ >= 0) {
    ::close(bodyFile_);
    bodyFile_ = -1;
  }
  auto host = host_.lock();
  if (!host) return;
  if (auto session = host->session()) session->deliverCompletion(task_, std::move(error));
  // The host is told after the completion was handed to the session.
  host->transferDidEnd(task_->taskIdentifier());
}

}  // namespace platform

#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/directories.h"
#include "platform/net/http_url_response.h"
#include "platform/net/input_stream.h"
#include "platform/net/url_authentication.h"
#include "platform/net/url_request.h"
#include "platform/net/url_session_configuration.h"

namespace platform {

class URLSession;
class URLSessionTask;
class URLSessionDelegate;

// What a transfer needs of the worker that runs it.
class URLTransferHost {
 public:
  virtual ~URLTransferHost() = default;
  // Runs the command on the worker thread (later, even when called from it).
  virtual void post(std::function<void()> command) = 0;
  virtual void addHandle(CURL* handle) = 0;
  virtual void removeHandle(CURL* handle) = 0;
  // The transfer has ended; the worker drops it.
  virtual void transferDidEnd(uint64_t taskIdentifier) = 0;
  virtual std::shared_ptr<URLSession> session() = 0;
  virtual const URLSessionConfiguration& configuration() const = 0;
};

// One task's life on the worker thread: its attempts (the first request, each redirect the
// delegate follows, each answer to an authentication challenge), the decisions the delegate is
// asked for between them, and the completion. Every method runs on the worker thread; answers
// of the delegate come back through the host's post().
class URLTransfer : public std::enable_shared_from_this<URLTransfer> {
 public:
  URLTransfer(std::weak_ptr<URLTransferHost> host, std::shared_ptr<URLSessionTask> task);
  ~URLTransfer();
  URLTransfer(const URLTransfer&) = delete;
  URLTransfer& operator=(const URLTransfer&) = delete;

  void start();
  void cancel(bool produceResumeData, std::function<void(std::optional<Data>)> resumeData);
  // libcurl finished the current attempt's handle.
  void handleDidFinish(CURLcode code);
  void checkDeadlines(std::chrono::steady_clock::time_point now);
  // The session is going away: stop without callbacks.
  void abandon();

 private:
  enum class BodyMode { Undecided, Buffer, Deliver };
  struct StoredCredential {
    URLAuthenticationMethod method;
    URLCredential credential;
  };

  // Attempts.
  void beginAttempt();
  void startHandle();
  bool configureHandle();
  void releaseHandle();
  bool sendsBody() const;

  // libcurl callbacks.
  static size_t headerCallback(char* data, size_t size, size_t count, void* self);
  static size_t writeCallback(char* data, size_t size, size_t count, void* self);
  static size_t readCallback(char* data, size_t size, size_t count, void* self);
  static int seekCallback(void* self, curl_off_t offset, int origin);
  static int progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);
  static CURLcode sslContextCallback(CURL* handle, void* sslContext, void* self);
  size_t onHeader(std::string_view line);
  size_t onWrite(const char* data, size_t length);
  size_t onRead(char* buffer, size_t capacity);
  void updatePause();

  // Decisions between the headers and the body.
  bool beginResponseDecisions();
  // Classifies the response (redirect or challenge bodies are kept for later) unless it is
  // final, and asks a data or upload task's delegate whether to go on.
  void decideResponse(bool final);
  void responseDecisionsDone();
  void completeAttempt();
  void handleRedirect();
  void followRedirect(std::optional<URLRequest> request);
  void handleChallenge(bool proxy);
  void deliverFinalResponse();
  void deliverBody(const uint8_t* bytes, size_t length);
  void finishSuccessfully();
  void finishDownload();
  void askDelegate(std::function<void(URLSession&, URLSessionDelegate&,
                                      const std::shared_ptr<URLSessionTask>&)> question);
  std::function<void(std::function<void(URLTransfer&)>)> answerer();
  HTTPURLResponse currentResponse() const;

  void fail(int64_t code);
  void complete(std::optional<Error> error);

  std::weak_ptr<URLTransferHost> host_;
  std::shared_ptr<URLSessionTask> task_;
  URLSessionConfiguration configuration_;
  URLRequest request_;

  CURL* handle_ = nullptr;
  curl_slist* headerList_ = nullptr;
  uint64_t attempt_ = 0;
  int redirects_ = 0;
  int attempts_ = 0;
  bool ended_ = false;
  bool pausedReceive_ = false;
  bool pausedSend_ = false;
  bool waitingForDelegate_ = false;
  std::optional<CURLcode> finishedCode_;

  // The response of the current attempt.
  int status_ = 0;
  HTTPHeaderFields responseHeaders_;
  std::vector<std::string> setCookies_;
  std::vector<std::string> authenticate_;
  std::vector<std::string> proxyAuthenticate_;
  bool headersHandled_ = false;
  BodyMode bodyMode_ = BodyMode::Undecided;
  MutableData buffered_;

  // The body of the current attempt.
  Data bodyBytes_;
  size_t bodyOffset_ = 0;
  int bodyFile_ = -1;
  std::shared_ptr<InputStream> stream_;
  bool bodyFailed_ = false;
  int64_t lastReportedSent_ = 0;

  // A download's file.
  std::optional<OpenFile> downloadFile_;
  bool fileFailed_ = false;

  // Authentication: credentials by protection-space key (an origin, or "proxy"), the answers
  // that failed, and the key whose credential the current attempt sends.
  std::map<std::string, StoredCredential> credentials_;
  std::map<std::string, int> failures_;
  std::set<std::string> usedCredentials_;
  std::set<std::string> trustedOrigins_;

  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastActivity_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace platform

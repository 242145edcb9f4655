#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/net/http_url_response.h"
#include "platform/net/input_stream.h"
#include "platform/net/url_authentication.h"
#include "platform/net/url_request.h"

namespace platform {

class URLSession;
class URLSessionTask;

// Hears a session. Every callback arrives on the session's serial delegate queue, in the order
// the events happened; the defaults answer as a delegate that does not care would. A decision
// (redirect, response, challenge, cache, body stream) holds its task until the completion block
// is called, which may happen later and on any thread.
class URLSessionDelegate {
 public:
  using Task = std::shared_ptr<URLSessionTask>;

  virtual ~URLSessionDelegate() = default;

  // A redirect: answer the request to follow, or nothing to end the task with the redirect
  // response itself. The session never follows on its own.
  virtual void willPerformHTTPRedirection(
      URLSession&, const Task&, const HTTPURLResponse&, URLRequest proposed,
      std::function<void(std::optional<URLRequest>)> completion) {
    completion(std::move(proposed));
  }
  // Data and upload tasks: the final response, before any of its body.
  virtual void didReceiveResponse(URLSession&, const Task&, const HTTPURLResponse&,
                                  std::function<void(ResponseDisposition)> completion) {
    completion(ResponseDisposition::Allow);
  }
  virtual void didReceiveChallenge(
      URLSession&, const Task&, const URLAuthenticationChallenge&,
      std::function<void(AuthChallengeDisposition, std::optional<URLCredential>)> completion) {
    completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
  }
  // Data and upload tasks, after the body: whatever is answered, the session caches nothing.
  virtual void willCacheResponse(URLSession&, const Task&, const HTTPURLResponse&,
                                 std::function<void(std::optional<HTTPURLResponse>)> completion) {
    completion(std::nullopt);
  }
  // A chunk of the body of a data or upload task.
  virtual void didReceiveData(URLSession&, const Task&, const Data&) {}
  // A streamed upload needs its body from the start: at the first attempt, and again for a
  // redirect or an authentication that must resend it. Nothing fails the task.
  virtual void needNewBodyStream(URLSession&, const Task&,
                                 std::function<void(std::shared_ptr<InputStream>)> completion) {
    completion(nullptr);
  }
  virtual void didSendBodyData(URLSession&, const Task&, int64_t /*bytesSent*/,
                               int64_t /*totalBytesSent*/, int64_t /*totalBytesExpectedToSend*/) {}
  virtual void didWriteData(URLSession&, const Task&, int64_t /*bytesWritten*/,
                            int64_t /*totalBytesWritten*/, int64_t /*totalBytesExpectedToWrite*/) {}
  virtual void didResumeAtOffset(URLSession&, const Task&, int64_t /*fileOffset*/,
                                 int64_t /*expectedTotalBytes*/) {}
  // A download finished: the file is removed when this returns, so move or read it here.
  virtual void didFinishDownloadingToURL(URLSession&, const Task&, const URL& /*location*/) {}
  // The last callback of a task.
  virtual void didCompleteWithError(URLSession&, const Task&, const std::optional<Error>&) {}
  // The last callback of a session.
  virtual void didBecomeInvalidWithError(URLSession&, const std::optional<Error>&) {}
  // A background session: every task it held has delivered its completion.
  virtual void didFinishEventsForBackgroundURLSession(URLSession&) {}
};

}  // namespace platform

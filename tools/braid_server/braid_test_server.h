#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/braid_server/braid_wire.h"

namespace httplib {
class Server;
}

namespace braid_server {

// The path every batch is posted to.
inline constexpr const char kBatchPath[] = "/vqd/mmap";

// The usage-log endpoint: it takes gzip-compressed log requests and records them.
inline constexpr const char kUsageLogPath[] = "/log";

// One request of a batch as the server took it apart.
struct BatchRequest {
  int id = 0;
  // The payload bytes as they stood in the body (a frame keeps its length).
  std::string payload;
};

// One POST as received.
struct Batch {
  int16_t version = 0;
  int64_t cookie = 0;
  std::string language;
  std::string platform;
  std::string softwareVersion;
  std::string channel;
  std::vector<BatchRequest> requests;
  // The body as it came.
  std::string body;
  // The request headers ("X-Geo", "Content-Type", …), names as sent.
  std::map<std::string, std::string> headers;

  std::vector<int> requestIDs() const;
  // How many requests the caller put in: those other than 15 and 62.
  size_t callerRequestCount() const;
};

// What the server does wrong on purpose, for the client's failure paths.
struct ReplyFaults {
  int httpStatus = 200;
  std::string contentType = "application/binary";
  int16_t version = 24;
  // Request id → the id echoed in its place.
  std::map<int, int> echoedIDs;
  // Request ids whose response frame carries compressed bytes that do not inflate.
  std::set<int> badCompressedFrames;
  // Index (in the batch, 15 and 62 included) of the response the reply stops one byte into.
  std::optional<size_t> truncateInsideResponse;
  // The body is bytes that are no reply at all.
  bool garbageBody = false;
  // The connection is dropped before any byte of the body, or a few bytes into the response at
  // truncateInsideResponse (the first one when unset).
  enum class Drop { None, BeforeBody, InsideResponse };
  Drop drop = Drop::None;
  // Only batches carrying this request id are faulted; the others are answered well.
  std::optional<int> onlyBatchesWith;
  // This many batches that would be faulted are answered well first.
  size_t sparedBatches = 0;

  // Whether a batch answered with these faults is answered well.
  bool harmless() const;
};

// How the reply goes out: in pieces of pieceSize bytes (0: in one piece) with pieceDelayMs
// between them, and, when holdBeforeResponse is set, stopping before that response (index in
// the batch) until releaseReply() or ten seconds.
struct ReplyPacing {
  size_t pieceSize = 0;
  int pieceDelayMs = 0;
  std::optional<size_t> holdBeforeResponse;
};

// A BRAID server on 127.0.0.1 and a port of the kernel's choice for tests and local tools. It
// reads the batch header and the requests, answers 15 with a cookie and 62 with client
// properties, and every other request id through a handler registered for it; a request id
// without a handler fails the POST with 400. Replies are chunked and may be paced and faulted.
class BraidTestServer {
 public:
  // Reads the request's payload from `request` (leaving it at the next request) and writes the
  // response payload to `response` (the server writes the echoed id itself).
  using Handler = std::function<void(WireReader& request, WireWriter& response)>;
  // For protocol-buffer requests: gets the request message's bytes (one frame, inflated) and
  // answers the response message's bytes, which go out as one frame.
  using MessageHandler = std::function<std::string(const std::string& requestMessage)>;

  BraidTestServer();
  ~BraidTestServer();
  BraidTestServer(const BraidTestServer&) = delete;
  BraidTestServer& operator=(const BraidTestServer&) = delete;

  // Binds to 127.0.0.1 (port 0: the kernel's choice) and serves on a thread of its own.
  void start(int port = 0);
  int port() const { return port_; }
  // "http://127.0.0.1:<port>/vqd/mmap".
  std::string batchURL() const;

  // "http://127.0.0.1:<port>/log".
  std::string usageLogURL() const;
  // The log requests posted to the usage-log endpoint, in arrival order, inflated (serialized
  // messages); a body that does not inflate is answered 400 and not recorded.
  std::vector<std::string> usageLogUploads() const;

  void setHandler(int requestID, Handler handler);
  void setMessageHandler(int requestID, MessageHandler handler,
                         FrameCompression compression = FrameCompression::None);
  // The cookie request 15 hands out (non-zero).
  void setCookie(int64_t cookie);
  // The serialized client-properties response that request 62 answers (empty by default).
  void setClientPropertiesResponse(std::string message);
  // Replaces the faults; the spared batches count from here.
  void setFaults(ReplyFaults faults);
  // Batches answered with faults since the server started.
  size_t faultedBatchCount() const;
  // Answers GETs of the path with the text (text/plain).
  void setTextAnswer(const std::string& path, std::function<std::string()> text);
  // What a GET route answers: a status and, with it, a body of a content type and more headers
  // (a redirect's Location).
  struct GetAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Answers GETs whose whole path matches the regular expression (ECMAScript); the handler gets
  // the captured groups in order. Register before start().
  void setGetAnswer(const std::string& pathPattern,
                    std::function<GetAnswer(const std::vector<std::string>& captures)> answer);
  void setPacing(ReplyPacing pacing);
  void releaseReply();

  std::vector<Batch> batches() const;
  size_t batchCount() const;
  // Waits (real time, bounded) until count batches arrived.
  bool waitForBatchCount(size_t count, double timeoutSeconds = 10) const;

 private:
  struct Reply {
    std::string bytes;
    // Where each response begins (at its echoed id).
    std::vector<size_t> responseOffsets;
  };
  // Reads the batch, runs its handlers and writes the reply, with the faults when `faulted`
  // (a function of the batch) says so.
  Reply buildReply(Batch& batch, const ReplyFaults& faults,
                   const std::function<bool(const Batch&)>& faulted);
  bool takeFaultTurn(const Batch& batch, const ReplyFaults& faults);
  void registerDefaultHandlers();

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<int, Handler> handlers_;
  int64_t cookie_ = 0x1122334455667788;
  std::string clientPropertiesResponse_;
  ReplyFaults faults_;
  size_t sparedSoFar_ = 0;
  size_t faultedBatches_ = 0;
  ReplyPacing pacing_;
  bool released_ = false;
  std::vector<Batch> batches_;
  std::vector<std::string> usageLogUploads_;
};

}  // namespace braid_server

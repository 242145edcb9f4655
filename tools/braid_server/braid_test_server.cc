/*
 * Runs an HTTP server on a loopback port for tests of a batching client. The batch endpoint parses
 * each posted batch, answers every request in it through a handler registered by request ID and
 * records the batch, while the usage log endpoint records each uploaded log. Tests steer the
 * replies with ReplyFaults, which change the status, content, version, echoed IDs or frames or cut
 * the reply short, and with ReplyPacing, which sends the body in delayed pieces and can hold it
 * before one response until releaseReply. Handlers, faults, recorded batches and the hold flag are
 * shared between the test thread and the server's threads under mutex_, and changed_ wakes whoever
 * waits on them. start() must run before any request; the destructor releases a hold, stops the
 * server and ends its connections.
 */
#include "tools/braid_server/braid_test_server.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace braid_server {

namespace {

// The IDs the default handlers answer: the user cookie and the client properties.
constexpr int kUserCookieRequestID = 15;
constexpr int kClientPropertiesRequestID = 62;
constexpr int16_t kProtocolVersion = 24;
// A held reply goes on by itself after this, so a test that forgets to release cannot hang.
constexpr auto kHoldLimit = std::chrono::seconds(10);

// Ends the connections this process accepted on the loopback port: those of a server whose
// listening socket is closed. The server library keeps a connection open after its last reply
// until the client sends again or 5 s pass, and its stop() waits for that; a client that keeps
// its idle connections (every URL session does) made each stopped server wait the whole 5 s.
// Like a killed server process, the connections end at once.
void ShutDownAcceptedConnections(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return;
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Only all-digit names are descriptors; this skips the dot entries and the descriptor the
    // directory walk itself holds.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        length != sizeof(local) || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port || ntohl(local.sin_addr.s_addr) != INADDR_LOOPBACK) {
      continue;
    }
    sockaddr_in peer{};
    length = sizeof(peer);
    // Connected: a listening socket (none is left on the port) has no peer.
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
      continue;
    }
    // Ending both directions wakes the server's read on the connection so its stop can finish; the
    // descriptor itself stays with the server library to close.
    shutdown(static_cast<int>(fd), SHUT_RDWR);
  }
  closedir(fds);
}

}  // namespace

std::vector<int> Batch::requestIDs() const {
  std::vector<int> ids;
  for (const BatchRequest& request : requests) ids.push_back(request.id);
  return ids;
}

size_t Batch::callerRequestCount() const {
  // Leaves out the requests of the two default IDs.
  return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [](const auto& r) {
    return r.id != kUserCookieRequestID && r.id != kClientPropertiesRequestID;
  }));
}

BraidTestServer::BraidTestServer() : server_(std::make_unique<httplib::Server>()) {
  registerDefaultHandlers();
  server_->Post(kUsageLogPath, [this](const httplib::Request& req, httplib::Response& res) {
    // The server library may have inflated the body already.
    const bool gzipped = req.body.size() >= 2 && static_cast<unsigned char>(req.body[0]) == 0x1f &&
                         static_cast<unsigned char>(req.body[1]) == 0x8b;
    std::optional<std::string> message = gzipped ? Inflate(req.body) : req.body;
    if (!message) {
      res.status = 400;
      return;
    }
    {
      std::lock_guard lock(mutex_);
      usageLogUploads_.push_back(*message);
    }
    changed_.notify_all();
    // An empty log response: the client waits its default time before the next upload.
    res.set_content(std::string(), "application/x-protobuf");
  });
  server_->Post(kBatchPath, [this](const httplib::Request& req, httplib::Response& res) {
    Batch batch;
    batch.body = req.body;
    for (const auto& [name, value] : req.headers) batch.headers[name] = value;
    ReplyFaults faults;
    ReplyPacing pacing;
    {
      // One snapshot of faults and pacing serves the whole reply, so a change made meanwhile does
      // not mix settings; clearing released_ makes a hold in this reply wait for a new
      // releaseReply.
      std::lock_guard lock(mutex_);
      faults = faults_;
      pacing = pacing_;
      released_ = false;
    }
    bool faulted = false;
    Reply reply;
    try {
      // buildReply runs every handler, then asks this callback once whether the batch takes its
      // fault turn.
      reply = buildReply(batch, faults, [&](const Batch& read) {
        faulted = takeFaultTurn(read, faults);
        return faulted;
      });
    } catch (const WireError& error) {
      // A batch that cannot be parsed, or one with an unknown ID, gets 400 with the reason and is
      // not recorded.
      res.status = 400;
      res.set_content(error.what(), "text/plain");
      return;
    }
    // An unfaulted batch is answered with default faults: status 200, an intact body, no drop.
    if (!faulted) faults = ReplyFaults();
    {
      std::lock_guard lock(mutex_);
      // Every parsed batch is recorded, faulted or not, and waiters in waitForBatchCount are
      // woken.
      batches_.push_back(batch);
    }
    changed_.notify_all();
    if (faults.httpStatus != 200) {
      res.status = faults.httpStatus;
      res.set_content("server trouble", "text/plain");
      return;
    }
    if (faults.garbageBody) {
      reply.bytes = "<html>\xff\xfe not a reply \x01\x02\x03</html>";
      reply.responseOffsets.clear();
    }
    // Worked: the version's two bytes come first, so response 0 starts at offset 2, and truncating
    // inside it keeps bytes 0 to 4, its two-byte ID and one byte of its content. A drop with no
    // truncation index cuts inside response 0 in the same way, and an index past the last response
    // keeps the whole body.
    size_t end = reply.bytes.size();
    const bool drops = faults.drop != ReplyFaults::Drop::None;
    if (faults.drop == ReplyFaults::Drop::BeforeBody) {
      end = 0;
    } else if (faults.truncateInsideResponse || drops) {
      const size_t index = faults.truncateInsideResponse.value_or(0);
      if (index < reply.responseOffsets.size()) end = reply.responseOffsets[index] + 3;
    }
    std::optional<size_t> hold;
    // The hold offset is where the chosen response begins; an index past the last response means
    // no hold.
    if (pacing.holdBeforeResponse && *pacing.holdBeforeResponse < reply.responseOffsets.size()) {
      hold = reply.responseOffsets[*pacing.holdBeforeResponse];
    }
    auto bytes = std::make_shared<std::string>(reply.bytes.substr(0, end));
    auto position = std::make_shared<size_t>(0);
    res.set_chunked_content_provider(
        faults.contentType,
        [this, bytes, position, hold, pacing, drops](size_t, httplib::DataSink& sink) {
          // Each call sends one piece from the shared position, and the library calls again while
          // the provider returns true without having called done.
          size_t& pos = *position;
          // At the hold offset the piece waits for releaseReply, or at most kHoldLimit, with no
          // piece delay; every other piece after the first waits pieceDelayMs.
          if (hold && pos == *hold) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kHoldLimit, [this] { return released_; });
          } else if (pos > 0 && pacing.pieceDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pacing.pieceDelayMs));
          }
          // Worked: 10 bytes with pieceSize 4 and a hold at 6 go out as bytes 0 to 4, then 4 to 6
          // cut at the hold, then the wait, then 6 to 10; pieceSize 0 sends the rest at once.
          size_t next = pacing.pieceSize == 0 ? bytes->size()
                                              : std::min(bytes->size(), pos + pacing.pieceSize);
          if (hold && pos < *hold && next > *hold) next = *hold;
          if (next > pos && !sink.write(bytes->data() + pos, next - pos)) return false;
          pos = next;
          if (pos == bytes->size()) {
            // A dropped connection ends without the chunked body's last chunk.
            if (drops) return false;
            sink.done();
          }
          return true;
        });
  });
}

// onlyBatchesWith and sparedBatches are not checked here, since they only choose which batches get
// the faults.
bool ReplyFaults::harmless() const {
  return httpStatus == 200 && contentType == ReplyFaults().contentType &&
         version == kProtocolVersion && echoedIDs.empty() && badCompressedFrames.empty() &&
         !truncateInsideResponse && !garbageBody && drop == Drop::None;
}

bool BraidTestServer::takeFaultTurn(const Batch& batch, const ReplyFaults& faults) {
  // Harmless faults never use a turn, so they neither spare nor count batches.
  if (faults.harmless()) return false;
  if (faults.onlyBatchesWith) {
    const std::vector<int> ids = batch.requestIDs();
    if (std::find(ids.begin(), ids.end(), *faults.onlyBatchesWith) == ids.end()) return false;
  }
  std::lock_guard lock(mutex_);
  // The first sparedBatches matching batches since the last setFaults pass unfaulted: with 2, the
  // third matching batch and every one after it are faulted.
  if (sparedSoFar_ < faults.sparedBatches) {
    ++sparedSoFar_;
    return false;
  }
  ++faultedBatches_;
  return true;
}

size_t BraidTestServer::faultedBatchCount() const {
  std::lock_guard lock(mutex_);
  return faultedBatches_;
}

void BraidTestServer::setTextAnswer(const std::string& path, std::function<std::string()> text) {
  server_->Get(path, [text = std::move(text)](const httplib::Request&, httplib::Response& res) {
    res.set_content(text(), "text/plain");
  });
}

void BraidTestServer::setGetAnswer(
    const std::string& pathPattern,
    std::function<GetAnswer(const std::vector<std::string>& captures)> answer) {
  server_->Get(pathPattern, [answer = std::move(answer)](const httplib::Request& request,
                                                         httplib::Response& res) {
    std::vector<std::string> captures;
    // Index 0 of the matches is the whole path, so captures holds only the pattern's groups.
    for (size_t i = 1; i < request.matches.size(); ++i) captures.push_back(request.matches[i]);
    GetAnswer reply = answer(captures);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // With an empty body only the status and headers are set.
    if (!reply.body.empty()) res.set_content(std::move(reply.body), reply.contentType);
  });
}

BraidTestServer::~BraidTestServer() {
  // Releasing first wakes a reply waiting at its hold, which would otherwise keep stop() waiting
  // up to kHoldLimit.
  releaseReply();
  server_->stop();
  if (thread_.joinable()) {
    // stop() has closed the listening socket: every socket left on the port is a connection it
    // accepted.
    ShutDownAcceptedConnections(port_);
    thread_.join();
  }
}

void BraidTestServer::start(int port) {
  if (port == 0) {
    // Port 0 takes any free port; a failed bind leaves port_ at or below zero and throws before a
    // thread starts.
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket listens from the bind on, but a stop() that comes before the accept loop runs is
  // lost and leaves the destructor joining a server that never stops: return only once it runs
  // (bounded).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
}

std::string BraidTestServer::usageLogURL() const {
  return "http://127.0.0.1:" + std::to_string(port_) + kUsageLogPath;
}

std::vector<std::string> BraidTestServer::usageLogUploads() const {
  std::lock_guard lock(mutex_);
  return usageLogUploads_;
}

std::string BraidTestServer::batchURL() const {
  return "http://127.0.0.1:" + std::to_string(port_) + kBatchPath;
}

void BraidTestServer::registerDefaultHandlers() {
  // Reads nothing of its request and answers the cookie as an i64.
  handlers_[kUserCookieRequestID] = [this](WireReader&, WireWriter& response) {
    std::lock_guard lock(mutex_);
    response.i64(cookie_);
  };
  handlers_[kClientPropertiesRequestID] = [this](WireReader& request, WireWriter& response) {
    // The request's frame is read and dropped so the reader moves past it; the answer is the
    // stored message.
    request.frame();
    std::lock_guard lock(mutex_);
    response.frame(clientPropertiesResponse_);
  };
}

void BraidTestServer::setHandler(int requestID, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[requestID] = std::move(handler);
}

void BraidTestServer::setMessageHandler(int requestID, MessageHandler handler,
                                        FrameCompression compression) {
  // The message handler gets the request frame, and its result is framed with the given
  // compression.
  setHandler(requestID, [handler = std::move(handler), compression](WireReader& request,
                                                                    WireWriter& response) {
    response.frame(handler(request.frame()), compression);
  });
}

void BraidTestServer::setCookie(int64_t cookie) {
  std::lock_guard lock(mutex_);
  cookie_ = cookie;
}

void BraidTestServer::setClientPropertiesResponse(std::string message) {
  std::lock_guard lock(mutex_);
  clientPropertiesResponse_ = std::move(message);
}

void BraidTestServer::setFaults(ReplyFaults faults) {
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
  // Resets the spare count, so sparedBatches counts from this call.
  sparedSoFar_ = 0;
}

void BraidTestServer::setPacing(ReplyPacing pacing) {
  std::lock_guard lock(mutex_);
  pacing_ = pacing;
}

void BraidTestServer::releaseReply() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

std::vector<Batch> BraidTestServer::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

size_t BraidTestServer::batchCount() const {
  std::lock_guard lock(mutex_);
  return batches_.size();
}

// False when the timeout passes with fewer batches recorded.
bool BraidTestServer::waitForBatchCount(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                           [&] { return batches_.size() >= count; });
}

BraidTestServer::Reply BraidTestServer::buildReply(
    Batch& batch, const ReplyFaults& faults, const std::function<bool(const Batch&)>& faulted) {
  // The header is read in this order: i16 version, i64 cookie, then four UTF strings.
  WireReader body(batch.body);
  batch.version = body.i16();
  batch.cookie = body.i64();
  batch.language = body.utf();
  batch.platform = body.utf();
  batch.softwareVersion = body.utf();
  batch.channel = body.utf();

  // Every handler runs before the reply is written: whether the batch is faulted depends on
  // what it carries.
  std::vector<std::string> responses;
  while (!body.atEnd()) {
    BatchRequest request;
    request.id = body.i16();
    // The handler is copied under the lock and called outside it, since the default handlers lock
    // mutex_ themselves.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      auto found = handlers_.find(request.id);
      if (found == handlers_.end()) {
        throw WireError("no handler for request " + std::to_string(request.id));
      }
      handler = found->second;
    }
    const size_t start = body.offset();
    WireWriter response;
    handler(body, response);
    // The payload is what the handler read, so a handler must read exactly its request or the next
    // ID is read from the wrong place.
    request.payload = batch.body.substr(start, body.offset() - start);
    responses.push_back(response.bytes());
    batch.requests.push_back(std::move(request));
  }
  const ReplyFaults none;
  // Faults apply only when the callback grants the turn; otherwise the reply is built with
  // defaults.
  const ReplyFaults& applied = faulted(batch) ? faults : none;

  Reply reply;
  WireWriter out;
  out.i16(applied.version);
  for (size_t i = 0; i < responses.size(); ++i) {
    const int id = batch.requests[i].id;
    // Records where each response's ID begins, for truncation and holds.
    reply.responseOffsets.push_back(out.size());
    auto echoed = applied.echoedIDs.find(id);
    // echoedIDs replaces the ID written back for the request's own.
    out.i16(static_cast<int16_t>(echoed == applied.echoedIDs.end() ? id : echoed->second));
    if (applied.badCompressedFrames.count(id)) {
      // A negative length over bytes that carry neither a zlib nor a gzip header.
      out.i32(-8);
      out.raw(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    } else {
      out.raw(responses[i]);
    }
  }
  reply.bytes = out.bytes();
  return reply;
}

}  // namespace braid_server

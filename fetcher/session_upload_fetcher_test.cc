/*
 * Runs the upload fetcher against a fake resumable-upload server on loopback and checks what the
 * server saw: its request log, the bytes it kept and the start request's headers. Most cases
 * follow the same path: build a FakeUploadServer, make a fetcher with MakeFetcher, give it one
 * source (data, file handle, file URL or provider), begin with a FetchResult handler, wait, then
 * compare the log. Chunk sizes of 10,000 keep the chunk boundaries easy to predict.
 */
#include "fetcher/session_upload_fetcher.h"

#include <doctest/doctest.h>
#include <dirent.h>
#include <fcntl.h>

#include <fstream>
#include <mutex>

#include "fetcher/session_fetcher_test_support.h"
#include "platform/foundation/directories_test_support.h"

namespace {

using platform::Data;
using Fetcher = KRVx_QXBSessionUploadFetcher;

// The i / 251 term shifts the repeating i * 7 pattern every 251 bytes, so slices at different
// offsets differ and a chunk sent at the wrong place shows up when the received bytes are
// compared.
Data Bytes(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return Data(std::move(bytes));
}

// A resumable-upload endpoint on loopback: "/start" hands out the location "/session", which
// takes chunks at the offset it has reached, answers offset queries and cancels. Every request
// is logged as "<command> <offset> <length>".
class FakeUploadServer {
 public:
  FakeUploadServer() {
    auto& http = server_.server();
    // Logs the declared length from the start request and keeps its headers for startHeader. It
    // replies "active" with the session location unless giveLocation is off, and adds a
    // granularity header only when one is set.
    http.Post("/start", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      log_.push_back("start " + req.get_header_value("X-Orvn-Upload-Content-Length"));
      startHeaders_ = req.headers;
      res.set_header("X-Orvn-Upload-Status", "active");
      if (giveLocation) res.set_header("X-Orvn-Upload-URL", server_.url("/session").absoluteString());
      if (granularity > 0) res.set_header("X-Orvn-Upload-Chunk-Granularity", std::to_string(granularity));
      res.set_content("started", "text/plain");
    });
    http.Put("/session", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      std::string command = req.get_header_value("X-Orvn-Upload-Command");
      // Queries and cancels carry no chunk. Both report how many bytes the server has, which the
      // fetcher uses as its offset to continue from.
      if (command == "query" || command == "cancel") {
        log_.push_back(command);
        res.set_header("X-Orvn-Upload-Status", command == "query" ? "active" : "cancelled");
        res.set_header("X-Orvn-Upload-Size-Received", std::to_string(received_.size()));
        return;
      }
      std::string offset = req.get_header_value("X-Orvn-Upload-Offset");
      log_.push_back(command + " " + offset + " " + std::to_string(req.body.size()));
      // Fails one chunk, keeps the upload "active" and appends nothing, so a retry at the same
      // offset is accepted later.
      if (failNextChunkWith) {
        res.status = failNextChunkWith;
        failNextChunkWith = 0;
        res.set_header("X-Orvn-Upload-Status", "active");
        return;
      }
      // A chunk at any offset other than the bytes already received gets a 400 and is dropped, so
      // a misplaced chunk can never corrupt received_.
      if (std::stoll(offset) != static_cast<long long>(received_.size())) {
        res.status = 400;
        return;
      }
      received_ += req.body;
      // Both "finalize" and "upload, finalize" end the upload; the reply body "uploaded N" is what
      // the tests read as the result text.
      bool finalize = command.find("finalize") != std::string::npos;
      res.set_header("X-Orvn-Upload-Status", finalize ? "final" : "active");
      if (finalize) res.set_content("uploaded " + std::to_string(received_.size()), "text/plain");
    });
    server_.start();
    // A server stopped before its accept loop runs would never see the stop; tests that send
    // nothing would then hang in its destructor.
    REQUIRE(platform::RunLoop::main()->runUntil([this] { return server_.server().is_running(); }, 10));
  }

  platform::URL startURL() const { return server_.url("/start"); }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::string startHeader(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = startHeaders_.find(name);
    return found == startHeaders_.end() ? "" : found->second;
  }

  // Set by a test before the fetch begins; the handlers read them on the server's threads.
  bool giveLocation = true;
  int64_t granularity = 0;
  int failNextChunkWith = 0;

 private:
  platform::testing::LoopbackServer server_;
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::string received_;
  httplib::Headers startHeaders_;
};

// The service is null and localhost is allowed because the server listens on loopback.
std::shared_ptr<Fetcher> MakeFetcher(FakeUploadServer& server, int64_t chunkSize) {
  auto fetcher = Fetcher::uploadFetcherWithRequest(platform::URLRequest(server.startURL()),
                                                   "application/octet-stream", chunkSize, nullptr);
  fetcher->setAllowLocalhostRequest(true);
  return fetcher;
}

using Log = std::vector<std::string>;

TEST_CASE("uploads go in chunks, the last never alone under 2,500 bytes") {
  platform::testing::ScratchRoot root;
  FakeUploadServer server;
  const Data body = Bytes(30'000);
  fetcher_testing::FetchResult result;

  // 30,000 bytes at 10,000 a chunk gives three chunks, and only the third carries finalize.
  SUBCASE("bytes in chunks of 10,000 with a finalising last one") {
    auto fetcher = MakeFetcher(server, 10'000);
    fetcher->setUploadData(body);
    // Progress counts over the whole upload, not per chunk.
    int64_t lastSent = 0;
    int64_t lastExpected = 0;
    bool monotonic = true;
    // Only the running total and the expected total are checked; the first argument, bytes just
    // sent, is ignored.
    fetcher->setSendProgressBlock([&](int64_t, int64_t sent, int64_t expected) {
      monotonic = monotonic && sent >= lastSent;
      lastSent = sent;
      lastExpected = expected;
    });
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(result.text() == "uploaded 30000");
    CHECK(monotonic);
    CHECK(lastSent == 30'000);
    CHECK(lastExpected == 30'000);
    CHECK(server.log() == Log{"start 30000", "upload 0 10000", "upload 10000 10000",
                              "upload, finalize 20000 10000"});
    CHECK(server.received() == body.toString());
    // After a final chunk, statusCode reports that chunk's status rather than the start request's.
    CHECK(fetcher->statusCode() == 200);
    CHECK(server.startHeader("X-Orvn-Upload-Protocol") == "resumable");
    CHECK(server.startHeader("X-Orvn-Upload-Command") == "start");
    CHECK(server.startHeader("User-Agent").ends_with(" (QXBSUF/1)"));
  }
  // 10,000 rounds down to 8,192, two multiples of 4,096. Three such chunks reach 24,576, and the
  // remaining 5,424 is under 8,192 and not below 2,500, so it goes alone as the final chunk.
  SUBCASE("a granularity of 4,096 cuts chunks to its multiples") {
    server.granularity = 4096;
    auto fetcher = MakeFetcher(server, 10'000);
    fetcher->setUploadData(body);
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(server.log() == Log{"start 30000", "upload 0 8192", "upload 8192 8192",
                              "upload 16384 8192", "upload, finalize 24576 5424"});
    CHECK(server.received() == body.toString());
  }
  // After the first 10,000 bytes, 11,000 remain. A full 10,000 chunk would leave 1,000, which is
  // under 2,500, so the last chunk takes all 11,000 even though that is more than the chunk size.
  SUBCASE("a remainder under 2,500 bytes joins the last chunk; a file handle as the source") {
    std::string path = root / "upload.bin";
    std::ofstream(path, std::ios::binary) << body.slice(0, 21'000).toString();
    auto fetcher = MakeFetcher(server, 10'000);
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    REQUIRE(descriptor >= 0);
    fetcher->setUploadFileHandle(std::make_shared<platform::OpenFile>(descriptor, path));
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(server.log() == Log{"start 21000", "upload 0 10000", "upload, finalize 10000 11000"});
    CHECK(server.received() == body.slice(0, 21'000).toString());
  }
  // Four log entries means the start plus three chunks. Afterwards the temporary directory must
  // hold no file named with the chunk-file prefix.
  SUBCASE("a file goes through private chunk files that are deleted afterwards") {
    std::string path = root / "upload.bin";
    std::ofstream(path, std::ios::binary) << body.toString();
    auto fetcher = MakeFetcher(server, 10'000);
    fetcher->setUploadFileURL(platform::URL::fileURLWithPath(path));
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(server.log().size() == 4);
    CHECK(server.received() == body.toString());
    auto temporary = platform::Directories::directory(platform::Directories::Kind::Temporary);
    REQUIRE(temporary);
    DIR* directory = opendir(temporary->c_str());
    REQUIRE(directory);
    int chunkFiles = 0;
    while (dirent* entry = readdir(directory)) {
      if (std::string(entry->d_name).starts_with("QXBUpload_temp_")) ++chunkFiles;
    }
    closedir(directory);
    CHECK(chunkFiles == 0);
  }
  // The requested chunk size is above kMaxChunkSize, but the 30,000-byte body fits in one chunk,
  // so it goes as a single finalizing upload at offset 0.
  SUBCASE("a whole file that fits one chunk goes as itself") {
    std::string path = root / "small.bin";
    std::ofstream(path, std::ios::binary) << body.toString();
    auto fetcher = MakeFetcher(server, 20'000'000);
    fetcher->setUploadFileURL(platform::URL::fileURLWithPath(path));
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK(server.log() == Log{"start 30000", "upload, finalize 0 30000"});
  }
  // With nothing to send, the only chunk's command is plain "finalize", without "upload".
  SUBCASE("an empty upload sends one finalize of nothing") {
    auto fetcher = MakeFetcher(server, 10'000);
    fetcher->setUploadData(Data());
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(server.log() == Log{"start 0", "finalize 0 0"});
  }
}

TEST_CASE("pausing and resuming asks the server for its offset before sending more") {
  FakeUploadServer server;
  const Data body = Bytes(30'000);
  fetcher_testing::FetchResult result;
  auto fetcher = MakeFetcher(server, 10'000);
  // The fetcher stores the provider, so the provider captures a weak pointer; a shared one would
  // keep the fetcher alive through its own provider.
  std::weak_ptr<Fetcher> weak = fetcher;
  bool pausedOnce = false;
  fetcher->setUploadDataLength(30'000, [&, weak](int64_t offset, int64_t length, auto response) {
    // The fetcher pauses when it asks for the second chunk's bytes. The bytes are still handed
    // over, but the log below shows that chunk never reached the server.
    if (offset == 10'000 && !pausedOnce) {
      pausedOnce = true;
      weak.lock()->pauseFetching();
    }
    response(body.slice(static_cast<size_t>(offset), static_cast<size_t>(length)), std::nullopt);
  });
  fetcher->beginFetchWithCompletionHandler(result.handler());
  // Waits up to 10 seconds for the pause to stop all fetching, so the log is read only once
  // nothing more can arrive.
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return pausedOnce && !fetcher->isFetching(); }, 10));
  CHECK(fetcher->isPaused());
  CHECK(server.log() == Log{"start 30000", "upload 0 10000"});
  // Resuming asks first; the server reports 10,000 received, so sending continues from there.
  fetcher->resumeFetching();
  REQUIRE(result.wait());
  CHECK_FALSE(result.error);
  CHECK(server.log() == Log{"start 30000", "upload 0 10000", "query", "upload 10000 10000",
                            "upload, finalize 20000 10000"});
  CHECK(server.received() == body.toString());
}

TEST_CASE("failures of the start and of chunks") {
  FakeUploadServer server;
  fetcher_testing::FetchResult result;
  auto fetcher = MakeFetcher(server, 10'000);
  fetcher->setUploadData(Bytes(30'000));

  // The 501 error carries the start reply's body under the status data key.
  SUBCASE("a start reply without a location is a premature failure") {
    server.giveLocation = false;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->domain == KRVx_kQXBSessionFetcherStatusDomain);
    CHECK(result.error->code == 501);
    CHECK(result.error->userInfo[KRVx_kQXBSessionFetcherStatusDataKey] == platform::Value(Data::fromString("started")));
  }
  // A 503 ends the fetch without a query, yet the location stays set so a later fetcher can
  // continue from it.
  SUBCASE("a 503 ends the upload and keeps the location for a later resume") {
    server.failNextChunkWith = 503;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->code == 503);
    CHECK(fetcher->uploadLocationURL());
    CHECK(server.log() == Log{"start 30000", "upload 0 10000"});
  }
  // The failed chunk left the server at 0 bytes, so the query reports 0 and the first chunk is
  // sent again before the rest.
  SUBCASE("a 400 with the upload active asks for the offset and goes on") {
    server.failNextChunkWith = 400;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    CHECK_FALSE(result.error);
    CHECK(server.log() == Log{"start 30000", "upload 0 10000", "query", "upload 0 10000",
                              "upload 10000 10000", "upload, finalize 20000 10000"});
  }
  SUBCASE("a 404 never asks") {
    server.failNextChunkWith = 404;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->code == 404);
    CHECK(server.log() == Log{"start 30000", "upload 0 10000"});
  }
  // A length of -1 fails with the chunk-unavailable code at begin, before even the start request,
  // so the server log stays empty.
  SUBCASE("an upload of unknown length is refused before anything is sent") {
    auto unknown = MakeFetcher(server, 10'000);
    unknown->setUploadDataLength(-1, [](int64_t, int64_t, auto response) {
      response(Data(), std::nullopt);
    });
    unknown->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE(result.error);
    CHECK(result.error->code == kKRVx_QXBSessionFetcherErrorChunkUnavailable);
    CHECK(server.log().empty());
  }
}

TEST_CASE("an upload made with its location starts with an offset query") {
  FakeUploadServer server;
  fetcher_testing::FetchResult result;
  // The server already has nothing; the restarted upload sends everything after asking.
  std::string sessionURL = server.startURL().absoluteString();
  // Swaps the six characters of "/start" for "/session" to build the location that "/start" would
  // have handed out.
  sessionURL.replace(sessionURL.find("/start"), 6, "/session");
  auto fetcher = Fetcher::uploadFetcherWithLocation(platform::URL::fromString(sessionURL),
                                                    "application/octet-stream", 20'000, nullptr);
  fetcher->setAllowLocalhostRequest(true);
  fetcher->setUploadData(Bytes(30'000));
  fetcher->beginFetchWithCompletionHandler(result.handler());
  REQUIRE(result.wait());
  CHECK_FALSE(result.error);
  // The query finds 0 bytes on the server, so the upload restarts at 0 with 20,000-byte chunks,
  // and the remaining 10,000 goes as the final one.
  CHECK(server.log() == Log{"query", "upload 0 20000", "upload, finalize 20000 10000"});
}

// Sends nothing: it only inspects the start request the fetcher builds. A user agent that already
// ends with the marker keeps it once, and the content length and type come from the data and MIME
// type given.
TEST_CASE("the start request's user agent is marked once") {
  platform::URLRequest request(*platform::URL::fromString("https://example.com/start"));
  request.setValueForHTTPHeaderField("App/1 (QXBSUF/1)", "User-Agent");
  auto fetcher = Fetcher::uploadFetcherWithRequest(request, "text/plain", 1000, nullptr);
  fetcher->setUploadData(Bytes(10));
  auto start = fetcher->request();
  REQUIRE(start);
  CHECK(start->valueForHTTPHeaderField("User-Agent") == "App/1 (QXBSUF/1)");
  CHECK(start->method() == "POST");
  CHECK(start->valueForHTTPHeaderField("X-Orvn-Upload-Content-Length") == "10");
  CHECK(start->valueForHTTPHeaderField("X-Orvn-Upload-Content-Type") == "text/plain");
}

}  // namespace

/*
 * Checks that a fetch answered by a test block, instead of the network, drives the owner's blocks
 * (redirect, challenge, response, progress, cache, completion) in the order a real transfer would,
 * all on the main thread. It also checks that a block which declines lets the real request go out.
 * Each case installs logging blocks that write into a BlockLog and compares the joined log with an
 * expected string built from shared pieces. StreamFeeder supplies body streams that arrive in
 * five-byte writes from worker threads. CountingStream wraps a stream to check the read size
 * KRVx_QXBDataFromInputStream asks for.
 */
#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_error.h"

namespace session_fetcher_testing_hook_test {

using fetcher_testing::FetchResult;
using fetcher_testing::PumpUntil;
using platform::AuthChallengeDisposition;
using platform::Data;
using platform::HTTPURLResponse;
using platform::ResponseDisposition;
using platform::URL;
using platform::URLRequest;
using platform::testing::LoopbackServer;
using platform::testing::ScratchRoot;
using Fetcher = KRVx_QXBSessionFetcher;

// The expected logs count these lengths: the request body is 12 bytes, the default reply 9, and
// the download reply 17.
const std::string kTwelveBytes = "twelve bytes";
const std::string kNineBytes = "nine byte";
const std::string kSeventeenBytes = "seventeen bytes!!";

// What the owner's blocks saw, in the order they ran, and whether any ran off the main thread
// (the callback queue's).
struct BlockLog {
  std::vector<std::string> events;
  // Latches true once any add runs off the main thread and is never reset, so a single stray call
  // fails the check.
  bool offMainThread = false;

  void add(std::string event) {
    if (!platform::RunLoop::isMainThread()) offMainThread = true;
    events.push_back(std::move(event));
  }
  std::string text() const {
    std::string joined;
    // Joins with " | " and no leading separator, e.g. {"a", "b"} gives "a | b", the form the
    // expected strings use.
    for (const auto& event : events) joined += (joined.empty() ? "" : " | ") + event;
    return joined;
  }
};

// Formats progress numbers as the log shows them, e.g. Counts(4, 8) gives "4,8" and Counts(5, 10,
// 12) gives "5,10,12".
std::string Counts(int64_t a, int64_t b) { return std::to_string(a) + "," + std::to_string(b); }
std::string Counts(int64_t a, int64_t b, int64_t c) { return Counts(a, b) + "," + std::to_string(c); }

// A body stream fed in pieces from a thread of its own, so the reader meets a stream with
// nothing at hand as well as one with bytes.
struct StreamFeeder {
  std::vector<std::thread> threads;
  // Joins every feeding thread on destruction, so no writer thread outlives the scope that
  // declared the feeder.
  ~StreamFeeder() {
    for (auto& thread : threads) thread.join();
  }
  // Returns the pipe at once while a new thread writes the text five bytes at a time, 5 ms apart,
  // then closes the pipe, or fails it when fail is set. The 12-byte body arrives as 5, 5 and 2
  // bytes.
  std::shared_ptr<platform::InputStream> feed(const std::string& text, bool fail) {
    auto pipe = std::make_shared<platform::PipeInputStream>();
    threads.emplace_back([pipe, text, fail] {
      for (size_t at = 0; at < text.size(); at += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pipe->write(Data::fromString(text.substr(at, 5)));
      }
      if (fail) {
        pipe->fail();
      } else {
        pipe->close();
      }
    });
    return pipe;
  }
};

// How the fetch's request body is supplied; FailingStream is a Stream whose pipe fails after its
// last piece.
enum class Body { None, Bytes, File, Stream, FailingStream };

// One table row: the fetch's setup, the answers the owner blocks and the test block give, and the
// whole expected log.
struct HookCase {
  const char* name;
  Body body = Body::None;
  bool toFile = false;
  bool accumulate = false;
  // The owner's answers.
  bool refuseRedirect = false;
  const char* redirectTo = nullptr;
  AuthChallengeDisposition challenge = AuthChallengeDisposition::PerformDefaultHandling;
  ResponseDisposition response = ResponseDisposition::Allow;
  bool dropCache = false;
  // The test block's answer.
  int status = 200;
  std::string reply = kNineBytes;
  std::optional<platform::Error> error = std::nullopt;
  // The full log text the case must produce, compared exactly, order included.
  std::string expected;
};

TEST_CASE("a fetch answered by a test block runs the owner's blocks as a real transfer does") {
  ScratchRoot root;
  // Most cases open with these two: the redirect block sees status 200 and path /t, and the
  // challenge names host, port 443 and https. The received pieces show the 9-byte reply arriving
  // as 4, 4 and 1 bytes with running totals 4, 8 and 9.
  const std::string prelude = "redirect 200 /t | challenge tiles.example.com:443:https";
  const std::string received = "received 4,4 | received 4,8 | received 1,9";
  // Send progress for the 12-byte body: pieces of 5, 5 and 2 with totals 5, 10 and 12, out of 12
  // expected.
  const std::string sent = "send 5,5,12 | send 5,10,12 | send 2,12,12";
  const std::string plain = prelude + " | response 200 | " + received + " | cache 200";
  const std::string done = " | complete 9 bytes, no error";
  // In accumulate mode the completion gets nil data because the bytes go to the block. In the
  // error row the 4-byte reply "oops" arrives as two pieces of 2.
  const HookCase cases[] = {
      {.name = "a body in memory", .body = Body::Bytes, .expected = sent + " | " + plain + done},
      {.name = "a body file", .body = Body::File, .expected = sent + " | " + plain + done},
      {.name = "a body stream, read to its end", .body = Body::Stream,
       .expected = "stream asked | " + sent + " | " + plain + done},
      {.name = "no body", .expected = plain + done},
      {.name = "a refused redirect goes on with the answer as the final response",
       .refuseRedirect = true, .expected = plain + done},
      {.name = "a redirect elsewhere becomes the fetcher's request", .redirectTo = "/elsewhere",
       .expected = plain + done},
      {.name = "a response not cached changes nothing", .dropCache = true, .expected = plain + done},
      {.name = "a streamed reply goes to the accumulate block, with no received progress",
       .accumulate = true,
       .expected = prelude + " | response 200 | accumulate 9 | cache 200 | complete nil, no error"},
      // A download task hears of no response and caches nothing.
      {.name = "a download reports its progress and lands in the destination", .toFile = true,
       .reply = kSeventeenBytes,
       .expected = prelude +
                   " | download 6,6,17 | download 6,12,17 | download 5,17,17 | complete nil, no error"},
      {.name = "a cancelled challenge fails the fetch as the session fails it",
       .challenge = AuthChallengeDisposition::CancelAuthenticationChallenge,
       .expected = prelude + " | complete nil, NSURLErrorDomain -999"},
      {.name = "a cancelled response fails the fetch without its data",
       .response = ResponseDisposition::Cancel,
       .expected = prelude + " | response 200 | complete nil, NSURLErrorDomain -999"},
      {.name = "a failing body stream fails the fetch as the session fails it",
       .body = Body::FailingStream, .expected = "stream asked | complete nil, NSURLErrorDomain -1021"},
      {.name = "an error answer with a failing code goes through the retry decision", .status = 500,
       .reply = "oops", .error = platform::Error("test", 500),
       .expected = "redirect 500 /t | challenge tiles.example.com:443:https | response 500 | "
                   "received 2,2 | received 2,4 | cache 500 | complete 4 bytes, test 500"},
  };

  // Each row builds a fresh fetcher, log and feeder, so nothing carries over between rows; CAPTURE
  // names the row that fails.
  for (const HookCase& c : cases) {
    CAPTURE(c.name);
    BlockLog log;
    StreamFeeder feeder;
    const std::string destination = root / "downloads/answer.bin";
    auto fetcher = Fetcher::fetcherWithURLString("https://tiles.example.com/t");
    switch (c.body) {
      case Body::None:
        break;
      case Body::Bytes:
        fetcher->setBodyData(Data::fromString(kTwelveBytes));
        break;
      case Body::File: {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // fetcher reads the file.
        std::ofstream(root / "body.txt") << kTwelveBytes;
        fetcher->setBodyFileURL(URL::fileURLWithPath(root / "body.txt"));
        break;
      }
      case Body::Stream:
      case Body::FailingStream: {
        bool fail = c.body == Body::FailingStream;
        // The provider captures log and feeder by reference; both live until this iteration ends,
        // after the fetch has completed.
        fetcher->setBodyStreamProvider([&log, &feeder, fail](auto completion) {
          log.add("stream asked");
          completion(feeder.feed(kTwelveBytes, fail));
        });
        break;
      }
    }
    if (c.toFile) fetcher->setDestinationFileURL(URL::fileURLWithPath(destination));
    if (c.accumulate) {
      fetcher->setAccumulateDataBlock([&log](std::optional<Data> data) {
        log.add("accumulate " + (data ? std::to_string(data->size()) : std::string("nil")));
      });
    }
    fetcher->setWillRedirectBlock(
        [&log, &c](const HTTPURLResponse& response, URLRequest proposed, auto answer) {
          log.add("redirect " + std::to_string(response.statusCode) + " " + proposed.url->path());
          if (c.refuseRedirect) {
            answer(std::nullopt);
          } else if (c.redirectTo) {
            answer(URLRequest(*URL::fromString(std::string("https://tiles.example.com") + c.redirectTo)));
          } else {
            answer(proposed);
          }
        });
    fetcher->setChallengeBlock([&log, &c](const auto&, const platform::URLAuthenticationChallenge& challenge,
                                          auto answer) {
      const auto& space = challenge.protectionSpace;
      log.add("challenge " + space.host + ":" + std::to_string(space.port) + ":" + space.protocol);
      // Answers with the row's disposition and no credential; a cancel here ends the fetch before
      // any response is logged.
      answer(c.challenge, std::nullopt);
    });
    fetcher->setDidReceiveResponseBlock([&log, &c](const HTTPURLResponse& response, auto answer) {
      log.add("response " + std::to_string(response.statusCode));
      answer(c.response);
    });
    fetcher->setSendProgressBlock([&log](int64_t bytes, int64_t total, int64_t expected) {
      log.add("send " + Counts(bytes, total, expected));
    });
    fetcher->setDownloadProgressBlock([&log](int64_t bytes, int64_t total, int64_t expected) {
      log.add("download " + Counts(bytes, total, expected));
    });
    fetcher->setReceivedProgressBlock(
        [&log](int64_t bytes, int64_t total) { log.add("received " + Counts(bytes, total)); });
    fetcher->setWillCacheURLResponseBlock([&log, &c](const HTTPURLResponse& response, auto answer) {
      log.add("cache " + std::to_string(response.statusCode));
      // Returning nullopt declines caching; the expected log is the same either way.
      answer(c.dropCache ? std::nullopt : std::optional<HTTPURLResponse>(response));
    });
    int answered = 0;
    // Answers in place of the network with the row's status, reply and error. answered counts the
    // calls, so the fetch must consult the block exactly once.
    fetcher->setTestBlock([&c, &answered](const std::shared_ptr<Fetcher>& f, Fetcher::TestResponse respond) {
      ++answered;
      respond(HTTPURLResponse(*f->request()->url, c.status, {}), Data::fromString(c.reply), c.error);
    });

    fetcher->beginFetchWithCompletionHandler(
        [&log](std::optional<Data> data, std::optional<platform::Error> error) {
          log.add("complete " + (data ? std::to_string(data->size()) + " bytes" : std::string("nil")) +
                  ", " + (error ? error->domain + " " + std::to_string(error->code) : "no error"));
        });
    // REQUIRE ends the row if the fetch does not finish in time, since every check below assumes a
    // completed fetch.
    REQUIRE(fetcher->waitForCompletionWithTimeout(10));
    CHECK(log.text() == c.expected);
    // Every owner block must run on the main thread even though a test block answered.
    CHECK_FALSE(log.offMainThread);
    CHECK(answered == 1);
    if (c.toFile) {
      std::ifstream in(destination);
      // The download must land whole at the destination, with downloadedLength matching its 17
      // bytes.
      CHECK(std::string(std::istreambuf_iterator<char>(in), {}) == kSeventeenBytes);
      CHECK(fetcher->downloadedLength() == 17);
    }
    // When the redirect block substituted a request, the fetcher's own request must now point at
    // it.
    if (c.redirectTo) CHECK(fetcher->request()->url->path() == "/elsewhere");
  }
}

TEST_CASE("a test block's transfer ends unheard when the owner stops it, and a declining one lets "
          "the real request go out") {
  SUBCASE("a stop in the response block") {
    BlockLog log;
    auto fetcher = Fetcher::fetcherWithURLString("https://tiles.example.com/t");
    // Held weakly so the block stored on the fetcher does not keep the fetcher alive through a
    // cycle.
    std::weak_ptr<Fetcher> weak = fetcher;
    fetcher->setDidReceiveResponseBlock([&log, weak](const HTTPURLResponse&, auto answer) {
      log.add("response");
      // Stops the fetch from inside the response block, before answering. After this, nothing may
      // be logged and completion must never be called.
      weak.lock()->stopFetching();
      answer(ResponseDisposition::Allow);
    });
    fetcher->setReceivedProgressBlock([&log](int64_t, int64_t) { log.add("received"); });
    fetcher->setWillCacheURLResponseBlock([&log](const HTTPURLResponse& response, auto answer) {
      log.add("cache");
      answer(response);
    });
    fetcher->setTestBlock([](const std::shared_ptr<Fetcher>& f, Fetcher::TestResponse respond) {
      respond(HTTPURLResponse(*f->request()->url, 200, {}), Data::fromString(kNineBytes), std::nullopt);
    });
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    // Pumps the main run loop until the response block has logged, so the stop has happened before
    // the wait for completion.
    REQUIRE(PumpUntil([&] { return !log.events.empty(); }));
    REQUIRE(fetcher->waitForCompletionWithTimeout(10));
    // Whatever was still to come has had its turn on the main queue.
    PumpUntil([] { return false; }, 0.2);
    CHECK(log.text() == "response");
    CHECK_FALSE(result.done);
    // Data kept after a stop must be absent or empty.
    auto kept = fetcher->downloadedData();
    CHECK((!kept || kept->empty()));
  }
  SUBCASE("a global block that answers nothing") {
    LoopbackServer server;
    server.server().Get("/real", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("from the network", "text/plain");
    });
    server.start();
    int asked = 0;
    Fetcher::setGlobalTestBlock([&](const std::shared_ptr<Fetcher>&, Fetcher::TestResponse respond) {
      ++asked;
      // Answering with three nullopts declines, so the fetch goes out to the loopback server
      // instead.
      respond(std::nullopt, std::nullopt, std::nullopt);
    });
    auto fetcher = Fetcher::fetcherWithURL(server.url("/real"));
    // The loopback server is on localhost, which the fetcher must be allowed to contact.
    fetcher->setAllowLocalhostRequest(true);
    FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    bool done = result.wait();
    // Cleared before the REQUIRE, which ends the subcase on failure, so the global block never
    // carries into later tests.
    Fetcher::setGlobalTestBlock(nullptr);
    REQUIRE(done);
    CHECK(asked == 1);
    CHECK(result.text() == "from the network");
  }
}

// Reads as a stream does, noting the capacity of every read.
class CountingStream : public platform::InputStream {
 public:
  CountingStream(std::shared_ptr<platform::InputStream> inner) : inner_(std::move(inner)) {}
  ReadResult read(uint8_t* buffer, size_t capacity) override {
    // Keeps the largest capacity asked for, which the tests compare with the 512-byte read size.
    largestRead = std::max(largestRead, capacity);
    return inner_->read(buffer, capacity);
  }
  void setReadableHandler(std::function<void()> handler) override {
    inner_->setReadableHandler(std::move(handler));
  }
  size_t largestRead = 0;

 private:
  std::shared_ptr<platform::InputStream> inner_;
};

TEST_CASE("a stream is read to its end in reads of 512 bytes, or gives its error") {
  std::string text;
  // Appends numbered lines until the text is at least 5000 bytes, enough for many 512-byte reads.
  for (int i = 0; text.size() < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  StreamFeeder feeder;
  SUBCASE("bytes at hand") {
    CountingStream stream(std::make_shared<platform::DataInputStream>(Data::fromString(text)));
    std::optional<platform::Error> error;
    auto bytes = KRVx_QXBDataFromInputStream(stream, &error);
    REQUIRE(bytes);
    CHECK(bytes->toString() == text);
    CHECK_FALSE(error);
    // The largest capacity offered to any read must be exactly 512.
    CHECK(stream.largestRead == 512);
  }
  SUBCASE("bytes that come in pieces from another thread") {
    // 300 bytes arrive as sixty 5-byte writes, so the reader meets an empty pipe between writes
    // and still must return the whole text.
    CountingStream stream(feeder.feed(text.substr(0, 300), false));
    std::optional<platform::Error> error;
    auto bytes = KRVx_QXBDataFromInputStream(stream, &error);
    REQUIRE(bytes);
    CHECK(bytes->toString() == text.substr(0, 300));
    CHECK(stream.largestRead == 512);
  }
  SUBCASE("an empty stream") {
    platform::DataInputStream stream{Data()};
    std::optional<platform::Error> error;
    auto bytes = KRVx_QXBDataFromInputStream(stream, &error);
    // An empty stream yields empty data, not nothing.
    REQUIRE(bytes);
    CHECK(bytes->empty());
  }
  SUBCASE("a stream that fails part way") {
    // 40 bytes arrive in eight writes and then the pipe fails. The reader must return nothing and
    // report the body-stream error code.
    auto stream = feeder.feed(text.substr(0, 40), true);
    std::optional<platform::Error> error;
    CHECK_FALSE(KRVx_QXBDataFromInputStream(*stream, &error));
    REQUIRE(error);
    CHECK(error->domain == platform::kURLErrorDomain);
    CHECK(error->code == platform::kURLErrorRequestBodyStreamExhausted);
  }
}

}  // namespace session_fetcher_testing_hook_test

// The usage-log writer and uploader against a log endpoint on loopback, with the real file
// system under a scratch root and manual time for the send delays.

#include "services/skylog_logger.h"

#include <doctest/doctest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "fetcher/data_zlib_additions.h"
#include "fetcher/session_fetcher_service.h"
#include "platform/crypto/digest.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/net/net_test_support.h"
#include "proto/coded_input_stream.h"
#include "proto/messages/clientanalytics.pb.h"
#include "proto/pb_object.h"
#include "services/log_request_context.h"
#include "services/skylog_clock.h"

namespace {

using platform::testing::LoopbackServer;
using platform::testing::ModeOf;
using platform::testing::ReadTextFile;
using platform::testing::ScratchRoot;
using platform::testing::WriteTextFile;

// The log endpoint: decodes every upload (gunzip, then the message) and answers the status and
// wait the test chooses.
class LogEndpoint {
 public:
  LogEndpoint() {
    // The handler is registered before the server starts, so no request can arrive unhandled. It
    // runs on the server's threads, which is why the counters are atomic and the records shared
    // with the test thread sit behind the mutex.
    server.server().Post(
        "/log", [this](const httplib::Request& request, httplib::Response& response) {
          // Counts requests that reached the handler, before any hold. Tests wait on it to know an
          // upload is in flight while arrived still lags behind.
          ++started;
          // With hold set, the handler blocks until the test releases the server, keeping the
          // upload open so the logger's in-flight state can be exercised.
          if (hold) server.waitForRelease();
          // cpp-httplib built with zlib inflates a gzip request body itself (and refuses one that
          // is not gzip); without zlib the body arrives as sent.
          const platform::Data raw(request.body.data(), request.body.size());
          // If inflating fails, because the body was never gzipped or was already inflated, the
          // bytes are parsed as they came.
          const platform::Data body = KRVx_qxb_dataByInflatingData(raw).value_or(raw);
          std::lock_guard lock(mutex);
          std::optional<platform::Error> error;
          auto parsed = KRVx_LogRequest::parseFromData(body, &error);
          // A body that fails to parse is recorded as nullptr, so upload(i) still lines up with
          // the i-th request and a test can REQUIRE it non-null.
          uploads.push_back(error ? nullptr : parsed);
          gzipHeader = request.get_header_value("Content-Encoding");
          cookie = request.get_header_value("Cookie");
          response.status = status;
          // rawAnswer wins over the status check, so a test can send, with status 200, bytes that
          // are not a LogResponse. A non-200 status with no raw answer leaves the body empty.
          if (rawAnswer) {
            response.set_content(*rawAnswer, "application/x-protobuf");
          } else if (status == 200) {
            auto answer = KRVx_LogResponse::message();
            // Left unset, the answer carries no wait, and the logger falls back to its default
            // send delay.
            if (waitMillis) answer->setNextRequestWaitMillis(*waitMillis);
            response.set_content(answer->data().toString(), "application/x-protobuf");
          }
          // Bumped last, after the record and headers are stored, so a test that sees arrived == n
          // can read upload(n - 1) and the headers.
          ++arrived;
        });
    server.start();
  }

  // Returns nullptr, rather than throwing, for an index not yet received.
  std::shared_ptr<KRVx_LogRequest> upload(size_t index) {
    std::lock_guard lock(mutex);
    return index < uploads.size() ? uploads[index] : nullptr;
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<KRVx_LogRequest>> uploads;
  // Headers of the most recent request only; each upload overwrites them.
  std::string gzipHeader;
  std::string cookie;
  // The atomics are written by the test and read on the server's threads. waitMillis and rawAnswer
  // are plain fields, so tests set them before the flush that sends a request.
  std::atomic<int> status{200};
  std::optional<int64_t> waitMillis;
  std::optional<std::string> rawAnswer;
  std::atomic<bool> hold{false};
  std::atomic<int> started{0};
  std::atomic<int> arrived{0};
  // Last, so it stops (and its handlers finish) before the records above go.
  LoopbackServer server;
};

struct SkylogFixture {
  SkylogFixture() : logger(KRVx_YQPSkylogLogger::createWithoutRegisteringObservers()) {
    logger->setLogDirectory(root / "YQPSkylogLogger");
    logger->setServerURL(endpoint.server.url("/log"));
    auto service = KRVx_QXBSessionFetcherService::create();
    // Enables localhost requests on the service that the logger's fetchers are made from.
    service->setAllowLocalhostRequest(true);
    logger->setFetcherService(service);
  }

  // The newer layout's per-context directories live here; the older layout sits beside it under
  // the logger's directory.
  std::string logs() const { return root / "YQPSkylogLogger/logs"; }
  void drain() {
    // An empty sync returns only after every task already queued on the logger's queue has run, so
    // events logged before it are on disk by then.
    logger->queue()->sync([] {});
  }
  std::vector<std::string> directories() { return platform::FileUtil::subdirectories(logs()); }
  // Skips the context file, leaving only the log files of that context directory.
  std::vector<std::string> logFiles(const std::string& directory) {
    std::vector<std::string> names;
    platform::FileUtil::forEachRegularFile(logs() + "/" + directory,
                                           [&](const std::string& name, int, const struct stat&) {
                                             if (name != "context") names.push_back(name);
                                           });
    return names;
  }
  // Logs under source 79. With no account given, the first test shows the context recording the
  // account as "none".
  void log(const std::string& tag, std::optional<std::string> account = std::nullopt) {
    auto event = KRVx_LogEvent::message();
    event->setTag(tag);
    logger->logEvent(event, 79, account);
  }
  // The one log file written so far (after the queue has written it).
  std::string onlyLogFile() {
    // Drains first so queued writes have landed; at(0) throws if no directory or file exists yet.
    drain();
    const std::string directory = directories().at(0);
    return logs() + "/" + directory + "/" + logFiles(directory).at(0);
  }
  bool flush() {
    // The flag lives in a shared_ptr captured by the handler, so it stays valid even if the wait
    // gives up and the fixture is destroyed before the handler runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    logger->flushWithCompletionHandler([done] { *done = true; });
    // Returns whether the handler ran within the limit given to runUntil, which is why callers
    // REQUIRE it.
    return platform::RunLoop::main()->runUntil([done] { return done->load(); }, 20);
  }

  // Declared first, so it is destroyed last, after the logger and the endpoint that use its
  // directory.
  ScratchRoot root;
  LogEndpoint endpoint;
  std::shared_ptr<KRVx_YQPSkylogLogger> logger;
};

// The records of a log file (or upload element), read with the coded input stream.
std::vector<std::shared_ptr<KRVx_LogEvent>> Records(const platform::Data& bytes) {
  std::vector<std::shared_ptr<KRVx_LogEvent>> events;
  // A log file is a run of length-delimited records; readData takes one length and its bytes per
  // step until the stream ends.
  KRVx_PBCodedInputStream input(bytes);
  while (!input.isAtEnd()) events.push_back(KRVx_LogEvent::parseFromData(input.readData()));
  return events;
}

platform::Data FileBytes(const std::string& path) {
  return *platform::FileUtil::readRegularFile(path);
}

}  // namespace

TEST_CASE("Three events of one context make one private file of three records") {
  const char* oldTZ = std::getenv("TZ");
  // Copied, because the pointer from getenv may not survive the setenv calls below.
  const std::string savedTZ = oldTZ ? oldTZ : "";
  // Set before the fixture and the events, so every event records this zone: 5 h 30 min gives 5.5
  // × 3600 = 19800 seconds.
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  SkylogFixture f;
  for (const char* tag : {"a", "b", "c"}) f.log(tag);
  // Drained while the zone is still in force; only then is TZ restored, so later tests see the old
  // zone.
  f.drain();
  if (oldTZ) {
    setenv("TZ", savedTZ.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  const auto directories = f.directories();
  REQUIRE(directories.size() == 1);
  const std::string directory = f.logs() + "/" + directories[0];
  auto context = KRVx_YQPLogRequestContext::contextFromFile(directory + "/context");
  REQUIRE(context);
  CHECK(context->account() == "none");
  CHECK(context->logSource() == 79);
  REQUIRE(context->clientInfo());
  CHECK(context->clientInfo()->iosClientInfo()->model().size() > 0);
  // md5sum of "none", 79 as four little-endian bytes and the client info.
  platform::MutableData hashed;
  hashed.append(std::string_view("none"));
  const uint8_t source[] = {0x4F, 0, 0, 0};
  hashed.append(source, 4);
  hashed.append(context->clientInfo()->data());
  CHECK(directories[0] == platform::Digest::MD5(hashed.toData()).hexString());

  const auto files = f.logFiles(directories[0]);
  REQUIRE(files.size() == 1);
  // 0600 is owner read and write only.
  CHECK(ModeOf(directory + "/" + files[0]) == 0600);
  const auto events = Records(FileBytes(directory + "/" + files[0]));
  REQUIRE(events.size() == 3);
  const int64_t boot = f.logger->bootTimeMillis();
  // The logger's boot time must agree with the system's to within a second.
  CHECK(std::llabs(boot - SystemBootTimeMillis()) < 1000);
  for (size_t i = 0; i < 3; ++i) {
    CHECK(events[i]->tag() == std::string(1, static_cast<char>('a' + i)));
    CHECK(events[i]->timezoneOffsetSeconds() == 19800);
    // Uptime is event time minus boot time; an event at boot + 5000 ms has an uptime of 5000.
    CHECK(events[i]->eventUptimeMs() == events[i]->eventTimeMs() - boot);
  }
}

TEST_CASE("A flush uploads each file as one gzip LogRequest and the answer times the next send") {
  // Manual time: send delays pass only when the test advances the clock.
  platform::ManualTimeScope time;
  SkylogFixture f;
  for (const char* tag : {"a", "b", "c"}) f.log(tag);
  const std::string path = f.onlyLogFile();
  // Read before the flush, so the uploaded element can be compared byte for byte with what was
  // written.
  const platform::Data written = FileBytes(path);

  // The answer's wait becomes the logger's send delay for the next timed send.
  f.endpoint.waitMillis = 60000;
  REQUIRE(f.flush());
  REQUIRE(f.endpoint.arrived == 1);
  auto upload = f.endpoint.upload(0);
  REQUIRE(upload);
  CHECK(f.endpoint.gzipHeader == "gzip");
  // The fetcher is given a fresh cookie storage of its own, so no cookie goes along.
  CHECK(f.endpoint.cookie.empty());
  CHECK(static_cast<int32_t>(upload->logSource()) == 79);
  // One file becomes one element of one request.
  REQUIRE(upload->serializedLogEventsArray_Count() == 1);
  const auto element =
      std::static_pointer_cast<PBBoxedData>(upload->serializedLogEventsArray()->objectAtIndex(0));
  CHECK(element->value() == written);
  CHECK(Records(element->value()).size() == 3);
  CHECK(upload->requestUptimeMs() == upload->requestTimeMs() - f.logger->bootTimeMillis());
  REQUIRE(upload->clientInfo());
  CHECK(static_cast<int32_t>(upload->clientInfo()->clientType()) == 3);
  // Delivered: the file and, with nothing left in it, its directory are gone.
  CHECK_FALSE(platform::FileUtil::exists(path));
  // With only its context left, the directory is removed when the cycle's cleanup runs.
  CHECK(f.directories().empty());

  // The next timed send comes 60 s after the cycle ended, not before.
  f.log("d");
  f.drain();
  // At 59 s the timed send must not fire. runUntilIdle lets any pending main-queue work run, so a
  // send that came too early would show as a second arrival.
  time.advanceSeconds(59);
  f.drain();
  platform::RunLoop::main()->runUntilIdle();
  CHECK(f.endpoint.arrived == 1);
  // 61 s in all passes the 60 s delay, so the timed cycle sends the file holding "d".
  time.advanceSeconds(2);
  CHECK(platform::RunLoop::main()->runUntil([&] { return f.endpoint.arrived == 2; }, 20));
}

TEST_CASE("A refused upload deletes its file; a failed one keeps it for the next cycle") {
  platform::ManualTimeScope time;
  SkylogFixture f;
  f.log("a");
  const std::string path = f.onlyLogFile();

  // 503 makes the fetch fail. Only a 400 deletes the file, so it stays and the delay falls back to
  // the default.
  f.endpoint.status = 503;
  REQUIRE(f.flush());
  CHECK(f.endpoint.arrived == 1);
  CHECK(platform::FileUtil::exists(path));

  // A second flush picks the same file up again; upload(1) holding one element shows it was
  // re-sent.
  REQUIRE(f.flush());
  CHECK(f.endpoint.arrived == 2);
  CHECK(platform::FileUtil::exists(path));
  REQUIRE(f.endpoint.upload(1));
  CHECK(f.endpoint.upload(1)->serializedLogEventsArray_Count() == 1);

  // A 400 answer deletes the file even though the fetch failed.
  f.endpoint.status = 400;
  REQUIRE(f.flush());
  CHECK(f.endpoint.arrived == 3);
  CHECK_FALSE(platform::FileUtil::exists(path));
}

TEST_CASE("A file is closed once past 1 MiB and the next event opens a new one") {
  // With the clock standing still both files want the same millisecond name.
  platform::ManualTimeScope time;
  SkylogFixture f;
  auto big = KRVx_LogEvent::message();
  // The store alone fills 1048576 bytes, so the first file passes 1 MiB with its one record, and
  // the writer closes it.
  big->setStore(platform::Data(std::vector<uint8_t>(1048576, 7)));
  f.logger->logEvent(big, 79, std::nullopt);
  // These two events go to a second file, which the checks below read as files[1].
  f.log("after");
  f.log("and again");
  f.drain();
  const std::string directory = f.directories().at(0);
  const auto files = f.logFiles(directory);
  REQUIRE(files.size() == 2);
  const auto first = Records(FileBytes(f.logs() + "/" + directory + "/" + files[0]));
  const auto second = Records(FileBytes(f.logs() + "/" + directory + "/" + files[1]));
  REQUIRE(first.size() == 1);
  CHECK(first[0]->store().size() == 1048576);
  REQUIRE(second.size() == 2);
  CHECK(second[0]->tag() == "after");
  // Made in the same millisecond, the newer file takes the next free name.
  CHECK(std::stoll(files[1]) == std::stoll(files[0]) + 1);
}

TEST_CASE("An unreadable context is replaced when writing and its directory dropped on upload") {
  platform::ManualTimeScope time;
  SkylogFixture f;
  f.log("a");
  f.drain();
  const std::string directory = f.logs() + "/" + f.directories().at(0);

  SUBCASE("at upload time the directory goes with its files, nothing is sent") {
    // The bytes are only meant to be unreadable as a context. updatePendingRequests then drops the
    // whole directory, and no request is made.
    WriteTextFile(directory + "/context", "\x01\x02kAccountKey\x02");
    REQUIRE(f.flush());
    CHECK(f.endpoint.arrived == 0);
    CHECK_FALSE(platform::FileUtil::exists(directory));
  }
  SUBCASE("a writer that needs it writes the context anew") {
    // Close the open writer so the next event must look at the context file again.
    f.logger->setLogDirectory(f.root / "elsewhere");
    f.logger->setLogDirectory(f.root / "YQPSkylogLogger");
    // A text that does not parse as a context; the next writer for this context must replace it.
    WriteTextFile(directory + "/context", "truncated");
    f.log("b");
    f.drain();
    CHECK(KRVx_YQPLogRequestContext::contextFromFile(directory + "/context"));
    // The new writer starts a new file beside the one holding "a", so there are two.
    CHECK(f.logFiles(f.directories().at(0)).size() == 2);
  }
}

TEST_CASE("A flush while an upload runs has its handler called when that cycle ends") {
  platform::ManualTimeScope time;
  SkylogFixture f;
  f.log("a");
  f.drain();
  // Holds the first upload inside the handler, so the second flush arrives while fetcher_ is set.
  f.endpoint.hold = true;
  std::atomic<int> calls{0};
  f.logger->flushWithCompletionHandler([&] { ++calls; });
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return f.endpoint.started == 1; }, 20));
  // This flush only joins: sendNextPendingRequest returns early while an upload is in flight, and
  // its handler waits in the same list.
  f.logger->flushWithCompletionHandler([&] { ++calls; });
  f.drain();
  platform::RunLoop::main()->runUntilIdle();
  // No handler runs before the held upload ends.
  CHECK(calls == 0);
  f.endpoint.server.release();
  // Both handlers run once the cycle ends. The second flush queued the same file again, but it is
  // deleted by its turn, so the request cannot be built and no second upload happens.
  CHECK(platform::RunLoop::main()->runUntil([&] { return calls == 2; }, 20));
  // Exactly one request reached the endpoint.
  CHECK(f.endpoint.arrived == 1);
}

TEST_CASE("Files of the older layout go up; links planted there never do") {
  platform::ManualTimeScope time;
  SkylogFixture f;
  const std::string older = f.root / "YQPSkylogLogger/none/79";
  REQUIRE(platform::Directories::makePrivateDirectory(older, false) == std::nullopt);
  auto event = KRVx_LogEvent::message();
  event->setTag("old");
  const platform::Data bytes = event->data();
  // One length byte then the bytes; a single byte is enough as a varint because the record is
  // shorter than 128 bytes.
  std::string record(1, static_cast<char>(bytes.size()));
  record += bytes.toString();
  WriteTextFile(older + "/1000", record);
  WriteTextFile(f.root / "secret", "not for the server");
  // A link among the older files; forEachRegularFile takes regular files only, so it never becomes
  // a request.
  REQUIRE(symlink((f.root / "secret").c_str(), (older + "/1001").c_str()) == 0);

  REQUIRE(f.flush());
  REQUIRE(f.endpoint.arrived == 1);
  auto upload = f.endpoint.upload(0);
  REQUIRE(upload);
  CHECK(static_cast<int32_t>(upload->logSource()) == 79);
  // The older layout has no stored client info, so the request gets one built at send time.
  CHECK(upload->clientInfo());
  const auto element =
      std::static_pointer_cast<PBBoxedData>(upload->serializedLogEventsArray()->objectAtIndex(0));
  CHECK(Records(element->value()).at(0)->tag() == "old");
  // Delivered, so the older file is deleted like any other.
  CHECK_FALSE(platform::FileUtil::exists(older + "/1000"));
  // The link's target is untouched, and only one request was made.
  CHECK(ReadTextFile(f.root / "secret") == "not for the server");
}

TEST_CASE("A short write leaves no partial record behind") {
  SkylogFixture f;
  f.log("first");
  const std::string path = f.onlyLogFile();
  const std::string directory = f.directories().at(0);
  const platform::Data before = FileBytes(path);

  // A file-size limit just past the first record makes the next write short.
  struct sigaction ignore {
  }, previous{};
  // With SIGXFSZ ignored, a write past the size limit comes back short instead of ending the
  // process.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  // Eight bytes past the first record, so the 200-byte record cannot fit and its write comes back
  // short.
  tight.rlim_cur = before.size() + 8;
  // Set through the queue, so the limit takes effect after everything queued before it, and the
  // restore below runs only after the long event's write.
  f.logger->queue()->sync([&] { setrlimit(RLIMIT_FSIZE, &tight); });
  f.log(std::string(200, 'x'));
  f.logger->queue()->sync([&] { setrlimit(RLIMIT_FSIZE, &saved); });
  sigaction(SIGXFSZ, &previous, nullptr);

  // The partial record was taken back out: the file matches its bytes from before.
  CHECK(FileBytes(path) == before);
  // The writer was given up: the next event starts a new, whole file.
  f.log("next");
  f.drain();
  const auto files = f.logFiles(directory);
  REQUIRE(files.size() == 2);
  for (const auto& name : files) {
    // Each of the two files holds exactly one whole record.
    CHECK(Records(FileBytes(f.logs() + "/" + directory + "/" + name)).size() == 1);
  }
}

TEST_CASE("When background time runs out the upload is given up, its file kept, handlers called") {
  platform::ManualTimeScope time;
  SkylogFixture f;
  f.log("a");
  const std::string path = f.onlyLogFile();
  f.endpoint.hold = true;
  std::atomic<int> calls{0};
  f.logger->flushWithCompletionHandler([&] { ++calls; });
  REQUIRE(platform::RunLoop::main()->runUntil([&] { return f.endpoint.started == 1; }, 20));
  // The flush began one background task, which is still open while the upload is held.
  CHECK(platform::Application::shared()->backgroundTaskCount() == 1);
  // Expiring runs the logger's expiration handler: it stops the fetch, clears fetcher_, ends the
  // task and calls the handlers.
  platform::Application::shared()->expireBackgroundTasks();
  CHECK(calls == 1);
  CHECK(platform::Application::shared()->backgroundTaskCount() == 0);
  // The released upload finishes, but finishUpload sees a fetcher other than fetcher_ and returns,
  // so the file stays and the handler is not called again.
  f.endpoint.server.release();
  platform::RunLoop::main()->runUntilIdle();
  f.drain();
  CHECK(platform::FileUtil::exists(path));
  CHECK(calls == 1);
}

TEST_CASE(
    "An answer that is no LogResponse still delivers the file and is reported as source 443") {
  platform::ManualTimeScope time;
  SkylogFixture f;
  f.log("a");
  const std::string path = f.onlyLogFile();
  // Three bytes that the logger fails to parse as a LogResponse.
  f.endpoint.rawAnswer = std::string("\xFF\xFF\xFF", 3);
  REQUIRE(f.flush());
  // A fetch without error deletes its file before the answer is parsed, so the file is gone even
  // though the parse fails.
  CHECK_FALSE(platform::FileUtil::exists(path));
  f.drain();

  // The report lands in a context of its own: account none, log source 443.
  std::shared_ptr<KRVx_LogEvent> report;
  for (const auto& name : f.directories()) {
    auto context = KRVx_YQPLogRequestContext::contextFromFile(f.logs() + "/" + name + "/context");
    REQUIRE(context);
    if (context->logSource() != 443) continue;
    // The report is logged with an empty account, and its context records that as "none".
    CHECK(context->account() == "none");
    const auto files = f.logFiles(name);
    REQUIRE(files.size() == 1);
    report = Records(FileBytes(f.logs() + "/" + name + "/" + files[0])).at(0);
  }
  REQUIRE(report);
  // Field 2 (length-delimited) holding the status (field 1) and the body (field 2).
  KRVx_PBCodedInputStream outer(report->sourceExtension());
  // (2 << 3) | 2 = 18: field 2, wire type 2, length-delimited.
  CHECK(outer.readTag() == ((2 << 3) | 2));
  KRVx_PBCodedInputStream inner(outer.readData());
  // (1 << 3) | 0 = 8: field 1, wire type 0, varint.
  CHECK(inner.readTag() == ((1 << 3) | 0));
  // The fetch succeeded with status 200, so that is the status the report carries.
  CHECK(inner.readInt32() == 200);
  CHECK(inner.readTag() == ((2 << 3) | 2));
  CHECK(inner.readData() == platform::Data("\xFF\xFF\xFF", 3));
  CHECK(outer.isAtEnd());
}

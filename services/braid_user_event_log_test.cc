// The user event log over a connection that the test answers, under manual time: the send
// threshold, the time deltas of request 125, pruning, the file kept until the reply has been
// read, a failed request putting its events back, suspension and the tuple text.

#include "services/braid_user_event_log.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include <ctime>

#include "base/file_io_queue.h"
#include "base/system_clock.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/time_source.h"
#include "platform/net/url_error.h"
#include "proto/messages/user_events.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/proto_files.h"
#include "services/braid_reply_test_support.h"
#include "services/braid_request_ids.h"

namespace {

using Event = KRVx_PXHUserEventRequestProto_Event;

// Each test gets a fresh scratch directory and file path, manual time with a clock reading it, and
// a connection the test answers or fails by hand.
struct LogFixture {
  bool FileExists() const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }
  std::shared_ptr<KRVx_PXHUserEventRequestProto> SavedFile() const {
    return std::static_pointer_cast<KRVx_PXHUserEventRequestProto>(
        KRVLoadProto(KRVx_PXHUserEventRequestProto::descriptor(), path));
  }
  // Waits until the file-I/O queue has run everything scheduled, so save steps and file rewrites
  // are done; a timeout fails the test.
  void Flush() { REQUIRE(KRVWaitForFileIOQueueWithTimeout(10)); }
  // The message request `index` puts into the batch (after its length).
  std::shared_ptr<KRVx_PXHUserEventRequestProto> Sent(size_t index) {
    const platform::Data bytes = connection->serialized(index);
    REQUIRE(bytes.size() >= 4);
    return KRVx_PXHUserEventRequestProto::parseFromData(
        bytes.slice(4), static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
  }
  // Writes a file of type-113 events with the given times, to seed create with older events.
  void Save(const std::vector<int64_t>& times) {
    auto request = KRVx_PXHUserEventRequestProto::message();
    auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
    for (int64_t t : times) {
      auto event = Event::message();
      event->setType(113);
      event->setReferenceTimeMs(static_cast<uint64_t>(t));
      array->addObject(event);
    }
    request->setEventArray(array);
    REQUIRE(KRVSaveProto(*request, path));
  }

  platform::testing::ScratchRoot root;
  std::string path = root / "UserEvent";
  platform::ManualTimeScope time{1.7e9, 1000.0};
  std::shared_ptr<KRVSystemClock> clock = KRVSystemClock::create();
  std::shared_ptr<services_test::AnsweringConnection> connection =
      std::make_shared<services_test::AnsweringConnection>();
};

// The serialised size of a list of one event with this much data, as the log measures it.
uint64_t ListSize(int64_t now, size_t dataLength) {
  // Built the way internalAddEventType builds one event, so its size matches what saveStep
  // measures for a single pending event with status "ma".
  auto event = Event::message();
  event->setType(113);
  event->setReferenceTimeMs(static_cast<uint64_t>(now));
  event->setStatus("ma");
  event->setData_p(std::string(dataLength, 'x'));
  auto request = KRVx_PXHUserEventRequestProto::message();
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  array->addObject(event);
  request->setEventArray(array);
  return request->serializedSize();
}

}  // namespace

TEST_CASE("The log needs a connection, a clock and a path") {
  LogFixture f;
  CHECK(KRVBRAIDUserEventLog::create(nullptr, f.clock, f.path) == nullptr);
  CHECK(KRVBRAIDUserEventLog::create(f.connection, nullptr, f.path) == nullptr);
  CHECK(KRVBRAIDUserEventLog::create(f.connection, f.clock, "") == nullptr);
}

TEST_CASE("Request 125 sends time deltas in 100 ms units up to 6,553,500 ms") {
  LogFixture f;
  auto log = KRVBRAIDUserEventLog::create(f.connection, f.clock, f.path);
  const int64_t t = f.clock->currentTimeMillis();
  log->addEventType(113, "ma", "c=1");
  f.time.advanceMillis(250);
  log->addEventType(113, "mb");
  f.time.advanceMillis(7'000'000 - 250);
  // Third event: 7,000,000 ms after the first and 6,999,750 after the second, which is past the
  // 6,553,500 ms limit.
  log->addEventType(113);
  f.time.advanceMillis(10);
  // An event dated before the one ahead of it keeps its own time.
  f.Flush();
  // Three small events stay under 600 bytes, so saveStep only writes them.
  CHECK(f.connection->sentCount() == 0);
  CHECK(f.SavedFile()->eventArray_Count() == 3);

  log->sendLog();
  REQUIRE(f.connection->sentCount() == 1);
  CHECK(f.connection->sent(0)->requestID() == kKRVBRAIDRequestIDPendingUserEvents);
  auto sent = f.Sent(0);
  REQUIRE(sent);
  // The upload time is the clock at sendLog: t + 250 + 6,999,750 + 10.
  CHECK(sent->uploadTimeMs() == static_cast<uint64_t>(t + 7'000'010));
  CHECK_FALSE(sent->hasReferenceTimeMs());
  REQUIRE(sent->eventArray_Count() == 3);
  auto e0 = std::static_pointer_cast<Event>(sent->eventArray()->objectAtIndex(0));
  auto e1 = std::static_pointer_cast<Event>(sent->eventArray()->objectAtIndex(1));
  auto e2 = std::static_pointer_cast<Event>(sent->eventArray()->objectAtIndex(2));
  CHECK(e0->referenceTimeMs() == static_cast<uint64_t>(t));
  CHECK(e0->status() == "ma");
  CHECK(e0->data_p() == "c=1");
  CHECK_FALSE(e1->hasReferenceTimeMs());
  // 250 ms over 100 gives 2; the 50 ms remainder is dropped.
  CHECK(e1->timeDelta() == 2);
  CHECK_FALSE(e1->hasData_p());
  // Measured from the second event, not the first, the gap is still over the limit, so this event
  // keeps its full time.
  CHECK(e2->hasReferenceTimeMs());
  CHECK(e2->referenceTimeMs() == static_cast<uint64_t>(t + 7'000'000));
  // The sent events moved to the in-flight list.
  CHECK(log->pendingEvent().empty());

  // The events stay in the file until the reply has been read.
  f.Flush();
  CHECK(f.FileExists());
  KRVx_PXHUserEventRequestProto empty;
  // Any reply ends the batch; its content is not read.
  REQUIRE(f.connection->answer(0, empty));
  f.Flush();
  // No pending events remain, so the rewrite removes the file.
  CHECK_FALSE(f.FileExists());
}

TEST_CASE("A list of 599 serialised bytes stays on disk, and at 600 it is sent") {
  LogFixture f;
  auto log = KRVBRAIDUserEventLog::create(f.connection, f.clock, f.path);
  const int64_t now = f.clock->currentTimeMillis();
  size_t length = 400;
  while (ListSize(now, length) < 599) ++length;
  REQUIRE(ListSize(now, length) == 599);

  SUBCASE("599 bytes") {
    log->addEventType(113, "ma", std::string(length, 'x'));
    f.Flush();
    CHECK(f.connection->sentCount() == 0);
    CHECK(f.SavedFile()->eventArray_Count() == 1);
  }
  SUBCASE("600 bytes, then the reply") {
    // One more data byte brings the list to the 600-byte threshold, so saveStep sends it at once.
    log->addEventType(113, "ma", std::string(length + 1, 'x'));
    f.Flush();
    REQUIRE(f.connection->sentCount() == 1);
    KRVx_PXHUserEventRequestProto empty;
    REQUIRE(f.connection->answer(0, empty));
    f.Flush();
    CHECK_FALSE(f.FileExists());
  }
  SUBCASE("600 bytes while suspended stay on disk") {
    log->suspendSending();
    log->addEventType(113, "ma", std::string(length + 1, 'x'));
    f.Flush();
    // While suspended, neither saveStep nor an explicit sendLog sends.
    log->sendLog();
    CHECK(f.connection->sentCount() == 0);
    // Resuming schedules nothing by itself, so the events wait in the file until the next add or
    // sendLog.
    log->resumeSending();
    f.Flush();
    CHECK(f.connection->sentCount() == 0);
    CHECK(f.FileExists());
  }
}

TEST_CASE("Events older than seven days are dropped when the log starts") {
  LogFixture f;
  const int64_t now = f.clock->currentTimeMillis();
  // Eight days old is past the seven-day limit; one hour old is not.
  f.Save({now - 8 * 86'400'000LL, now - 3'600'000});
  auto log = KRVBRAIDUserEventLog::create(f.connection, f.clock, f.path);
  REQUIRE(log->pendingEvent().size() == 1);
  // Lets the snapshot write scheduled by create run.
  f.Flush();
  CHECK(f.SavedFile()->eventArray_Count() == 1);
  log->sendLog();
  REQUIRE(f.connection->sentCount() == 1);
  CHECK(f.Sent(0)->eventArray_Count() == 1);

  SUBCASE("only old events: the file goes at once") {
    // With only a stale event, create removes the file itself rather than on the file queue, hence
    // no Flush before the check.
    f.Save({now - 8 * 86'400'000LL});
    auto second = KRVBRAIDUserEventLog::create(f.connection, f.clock, f.path);
    CHECK(second->pendingEvent().empty());
    CHECK_FALSE(f.FileExists());
  }
}

TEST_CASE("A failed request 125 puts its events back in front of the newer ones") {
  LogFixture f;
  auto log = KRVBRAIDUserEventLog::create(f.connection, f.clock, f.path);
  log->addEventType(113, "first");
  f.Flush();
  log->sendLog();
  REQUIRE(f.connection->sentCount() == 1);
  log->addEventType(113, "second");
  f.Flush();
  // While the first batch is out the file holds both, and no second batch starts.
  CHECK(f.SavedFile()->eventArray_Count() == 2);
  log->sendLog();
  // Refused while the first batch is out.
  CHECK(f.connection->sentCount() == 1);

  // The failure goes through batchFailed, which puts "first" back ahead of "second".
  f.connection->fail(
      0, platform::Error(platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost));
  // Waits for the rewrite batchFailed schedules.
  f.Flush();
  auto pending = log->pendingEvent();
  REQUIRE(pending.size() == 2);
  CHECK(pending[0]->status() == "first");
  CHECK(pending[1]->status() == "second");
  CHECK(f.SavedFile()->eventArray_Count() == 2);
  // A failure is not retried on its own.
  CHECK(f.connection->sentCount() == 1);
  log->sendLog();
  REQUIRE(f.connection->sentCount() == 2);
  // The manual resend carries both events.
  CHECK(f.Sent(1)->eventArray_Count() == 2);
}

TEST_CASE("Tuple text") {
  std::string text;
  platform::Value::Dictionary tuples{{"a", "x|y"}, {"b=", 5}, {"c", nullptr}};
  for (const auto& [key, value] : tuples) KRVAppendUserEventTupleToDataString(key, value, text);
  // '|' is stripped from the value and '=' from the key, and the null value gives a key with no
  // '='.
  CHECK(text == "|a=xy|b=5|c|");
  std::string emptyKey;
  KRVAppendUserEventTupleToDataString("|=", "v", emptyKey);
  // The key sanitises to empty, so only the opening '|' is written.
  CHECK(emptyKey == "|");

  LogFixture f;
  auto log = KRVBRAIDUserEventLog::create(f.connection, f.clock, f.path);
  log->addEventTypeWithTupleValuesAndKeys(
      113, "s",
      {platform::Value("v1"), platform::Value("k1"), platform::Value(2.5), platform::Value("k2"),
       std::nullopt});
  REQUIRE(log->pendingEvent().size() == 1);
  // Values come first in each pair; 2.5 is written in its shortest form.
  CHECK(log->pendingEvent()[0]->data_p() == "|k1=v1|k2=2.5|");
  // The second value has no key, so the call throws and adds no event; back() below is then the
  // formatted event.
  CHECK_THROWS_WITH_AS(
      log->addEventTypeWithTupleValuesAndKeys(113, "s",
                                              {platform::Value("value1"), platform::Value("key1"),
                                               platform::Value("value2"), std::nullopt}),
      "Got a nil key", platform::Exception);
  log->addEventTypeWithDataFormat(113, "ma", "c=%d", 10);
  CHECK(log->pendingEvent().back()->data_p() == "c=10");
  // Waits for the save steps scheduled by the adds, so none is still running when the fixture
  // goes.
  f.Flush();
}

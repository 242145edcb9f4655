// The UE3 logger: client event ids and their persisted sequence, interactions, impressions per
// page, prefetch upgrades, and request 145 with its failure paths.

#include "services/user_event3_logger.h"

#include <doctest/doctest.h>

#include "base/system_clock.h"
#include "fetcher/string_encoding.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/user_defaults.h"
#include "proto/messages/logging_params.pb.h"
#include "proto/messages/p_x_h_user_event3.pb.h"
#include "proto/messages/user_event3.pb.h"
#include "proto/messages/user_event3_request.pb.h"
#include "proto/messages/visual_element_lite.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/braid_protobuffer_request.h"
#include "services/braid_request_test_support.h"
#include "services/java_data_pb_support.h"
#include "services/user_event3_logger_defaults.h"
#include "services/user_event3_requeue_retrier.h"

using krvcore::utils::JavaDataInput;
using krvcore::utils::JavaDataOutput;
using krvcore::utils::PtrDataInputProvider;

namespace {

// The recording connection, keeping each request 145 so the test can answer it.
class Connection : public services_test::RecordingConnection {
 public:
  // Each request is kept, cast to a protobuffer request, so that sent, succeed and fail can reach
  // its message and callbacks by index. It is then passed on to the base recorder.
  void sendRequest(std::shared_ptr<KRVBRAIDConnectionRequest> request) override {
    requests.push_back(std::dynamic_pointer_cast<KRVBRAIDProtobufferRequest>(request));
    RecordingConnection::sendRequest(std::move(request));
  }
  std::shared_ptr<KRVx_PXHUserEvent3RequestProto> sent(size_t index) const {
    return std::static_pointer_cast<KRVx_PXHUserEvent3RequestProto>(
        requests.at(index)->protobuffer());
  }
  // Answers the request with an encoded empty response message through the request's own read
  // path. It then drains the main run loop, so the logger's completion work has run before the
  // test checks.
  void succeed(size_t index) {
    JavaDataOutput out;
    krvcore::braid::JavaDataOutputPBSupport(&out).WriteProtocolBuffer(
        *KRVx_PXHUserEvent3ResponseProto::message());
    const platform::Data bytes = out.data();
    PtrDataInputProvider provider(bytes.bytes(), bytes.size());
    JavaDataInput input(&provider);
    requests.at(index)->asyncReadResponse(input, nullptr);
    platform::RunLoop::main()->runUntilIdle();
  }
  // Reports an HTTP status error 500 and drains the run loop, so the requeue or the hand-over to
  // the retrier is done when this returns.
  void fail(size_t index) {
    requests.at(index)->asyncRequestFailed(platform::Error("com.orvane.HTTPStatus", 500), nullptr);
    platform::RunLoop::main()->runUntilIdle();
  }
  std::vector<std::shared_ptr<KRVBRAIDProtobufferRequest>> requests;
};

// A server event id: seconds, microseconds, address and process id.
const std::string kServerEI = *KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding()->encode(
    platform::Data(std::vector<uint8_t>{0x00, 0x10, 0x5E, 0x5F, 0x01, 0x02, 0x03}));

struct EventsFixture {
  // Time is manual, starting at 1700000000.0 seconds, and the application start is 1234 ms. Every
  // logger from makeLogger shares these defaults, which is what lets a second logger continue the
  // first one's sequence.
  EventsFixture() : time(1700000000.0, 100.0) {
    clock->setAppStartTimeMillis(1234);
    defaults = std::make_shared<KRVUserEvent3LoggerDefaults>(
        std::make_shared<platform::UserDefaults>("ue3.test"));
  }
  std::shared_ptr<KRVUserEvent3Logger> makeLogger() {
    return std::make_shared<KRVUserEvent3Logger>(connection, clock, defaults);
  }
  // The index-th event inside the request-th recorded request 145.
  std::shared_ptr<KRVx_PXHUserEvent3> event(size_t request, size_t index) {
    return std::static_pointer_cast<KRVx_PXHUserEvent3>(
        connection->sent(request)->eventArray()->objectAtIndex(index));
  }

  platform::testing::ScratchRoot root;
  platform::ManualTimeScope time;
  std::shared_ptr<KRVSystemClock> clock = KRVSystemClock::create();
  std::shared_ptr<Connection> connection = std::make_shared<Connection>();
  std::shared_ptr<KRVUserEvent3LoggerDefaults> defaults;
};

// fprint is left at no value, so interactions about it carry no feature fingerprint.
struct ServerElement : KRVServerVisualElement {
  ServerElement(std::string e, std::string v) : e_(std::move(e)), v_(std::move(v)) {}
  std::string ei() const override { return e_; }
  std::string vzc() const override { return v_; }
  std::string e_, v_;
};

// Type 10 lets activatePage use the page's own type instead of the default 5266.
struct Page : TVCSClientVisualElement {
  int32_t veType() const override { return 10; }
};

}  // namespace

TEST_CASE("Client event ids continue the persisted sequence under the recent server event id") {
  EventsFixture f;
  // Without this the stored id would be dropped when the logger is made, as the subcase below
  // shows.
  REQUIRE(KRVUserEvent3Logger::isServerGeneratedEI(kServerEI));
  f.defaults->setNextLoggerSequenceID(41);
  f.defaults->setRecentServerEventID(kServerEI);
  auto logger = f.makeLogger();
  // The logger reads 41 and the stored id at construction. The first id is therefore
  // "<kServerEI>:41", and 42 is written back to the defaults at once.
  const std::string first = logger->addUserInteraction(1, 8557);
  CHECK(first == kServerEI + ":41");
  CHECK(f.defaults->nextLoggerSequenceID() == 42);
  CHECK(KRVUserEvent3Logger::isClientGeneratedEI(first));
  CHECK_FALSE(KRVUserEvent3Logger::isServerGeneratedEI(first));

  // A logger made anew on the same defaults goes on where the first stopped.
  auto again = f.makeLogger();
  CHECK(again->addUserInteraction(1, 8557) == kServerEI + ":42");
  const std::string third = again->addUserInteraction(2, 8558);

  auto events = again->queuedEventsCopy();
  REQUIRE(events.size() == 2);
  // The third event's logical parent is the second event's id, and its sequence is 43, one past
  // that id's 42.
  CHECK(events[1]->loggingParams()->logicalParentId() == kServerEI + ":42");
  CHECK(events[1]->loggedUe3()->sequenceId() == 43);
  // 8558 is dated at the application's start, 8557 when queued.
  CHECK(events[1]->rawClientTimestampMs() == 1234);
  // Only the outer event carries the raw timestamp; the logged UE3 part has none of its own.
  CHECK_FALSE(events[1]->loggedUe3()->hasRawClientTimestampMs());
  // 1700000000 seconds of manual time give 1700000000000 ms.
  CHECK(events[0]->rawClientTimestampMs() == 1700000000000);

  // reset empties the queue and writes 0 as the next sequence, but it keeps the recent server id,
  // as the ":0" id below shows.
  again->reset();
  CHECK(f.defaults->nextLoggerSequenceID() == 0);
  CHECK(again->queuedEventCount() == 0);
  CHECK(again->addUserInteraction(1, 3) == kServerEI + ":0");

  SUBCASE("a stored id that is not a server event id is dropped at creation") {
    // A client-generated id is stored here. The new logger rejects it, and also clears it from the
    // defaults.
    f.defaults->setRecentServerEventID(first);
    auto fresh = f.makeLogger();
    CHECK_FALSE(fresh->recentServerEventID());
    CHECK_FALSE(f.defaults->recentServerEventID());
    // The prefix is empty with no server id. The sequence is 1 because the interaction after reset
    // used 0 and stored 1.
    CHECK(fresh->uniqueClientEventId() == ":1");
    // A string that is not a server-generated id is ignored, while a valid one is persisted.
    fresh->setRecentServerEventID("not an id");
    CHECK_FALSE(fresh->recentServerEventID());
    fresh->setRecentServerEventID(kServerEI);
    CHECK(f.defaults->recentServerEventID() == kServerEI);
  }
}

TEST_CASE("Interactions carry the element they were about") {
  EventsFixture f;
  auto logger = f.makeLogger();
  // 77 becomes the client leaf's UI type, and the element's ei and vzc fill contentEi and the
  // content VE.
  logger->addUserInteraction(4, ServerElement("EI", "0EAE"), 77);
  logger->addUserInteraction(5, "EI2", "1t:5", 0);
  logger->addPrimaryUserAction(6, 9);
  auto events = logger->queuedEventsCopy();
  REQUIRE(events.size() == 3);
  auto first = events[0]->loggedUe3()->userInteraction();
  CHECK(static_cast<int32_t>(first->action()) == 4);
  CHECK(first->contentEi() == "EI");
  CHECK(first->contentVe()->serverVzc() == "0EAE");
  CHECK(first->clientLeafVe()->uiType() == 77);
  CHECK_FALSE(first->hasFeatureFprint());
  auto second = events[1]->loggedUe3()->userInteraction();
  CHECK(second->contentEi() == "EI2");
  CHECK_FALSE(second->hasClientLeafVe());  // type 0 is not loggable
  CHECK(static_cast<int32_t>(events[2]->loggedUe3()->userInteraction()->primaryUserAction()) == 6);
}

TEST_CASE("Impressions are gathered once each and sent per page") {
  EventsFixture f;
  auto logger = f.makeLogger();
  auto& impressions = logger->pendingImpressions();
  // addImpressionEi always passes isVisible as true.
  CHECK(logger->addImpressionEi("EI", "0EAE", 3));
  f.time.advanceMillis(5);
  CHECK(logger->addImpressionEi("EI", "0EAE", 3));  // equal despite the later time
  CHECK(logger->addImpressionEi("EI2", "0EAE", 3));
  CHECK(logger->addImpressionVeType(12, false));
  CHECK_FALSE(impressions.addEi(std::nullopt, std::nullopt, 0, true));
  CHECK_FALSE(impressions.addEi(std::nullopt, std::string(), -1, true));
  // Four adds answered true, but the set holds three, because the repeated EI/0EAE/3 was merged.
  // Type 0 with no ids and type -1 with an empty vzc were refused.
  CHECK(impressions.count() == 3);

  auto page = std::make_shared<Page>();
  // Activation queues the pending impressions as one event, followed by a page-activated event,
  // and empties the set.
  logger->activatePage(page, 1);
  logger->activatePage(page, 1);  // the same page again changes nothing
  CHECK(logger->activePageType() == 10);
  CHECK(impressions.count() == 0);

  auto events = logger->queuedEventsCopy();
  REQUIRE(events.size() == 2);
  auto impressionEvent = events[0];
  CHECK(impressionEvent->loggedUe3()->impressions()->impressionArray_Count() == 3);
  // The three impressions come first, then the page's root element at index 3.
  REQUIRE(impressionEvent->visualElementArray_Count() == 4);
  auto root = std::static_pointer_cast<KRVx_LOGVisualElementLiteProto>(
      impressionEvent->visualElementArray()->objectAtIndex(3));
  CHECK(root->uiType() == 10);
  REQUIRE(root->containsElementsArray_Count() == 3);
  // The root names its children by index in the array: 2 first and 0 last.
  CHECK(root->containsElementsArray()->int32AtIndex(0) == 2);
  CHECK(root->containsElementsArray()->int32AtIndex(2) == 0);
  // The root kept in the client VE tree lists no children, unlike the one in the visual element
  // array.
  auto treeRoot = std::static_pointer_cast<KRVx_LOGVisualElementLiteProto>(
      impressionEvent->loggedUe3()->impressions()->clientVeTreeArray()->objectAtIndex(0));
  CHECK(treeRoot->containsElementsArray_Count() == 0);
  // The invisible one is marked so.
  int invisible = 0;
  // Only the impression added by addImpressionVeType(12, false) should carry visible 2.
  for (uint64_t i = 0; i < 3; ++i) {
    auto lite = std::static_pointer_cast<KRVx_LOGVisualElementLiteProto>(
        impressionEvent->visualElementArray()->objectAtIndex(i));
    if (lite->hasVisible() && static_cast<int32_t>(lite->visible()) == 2) ++invisible;
  }
  CHECK(invisible == 1);
  auto activation = events[1]->loggedUe3()->pageActivatedEvent();
  CHECK(activation->activationId() == 1);

  // The equal EI/0EAE/3 merges with the one already in other, and EI3 is added, giving 2. A null
  // target leaves the source as it was.
  SUBCASE("transfer merges equal impressions and empties the source") {
    KRVUserEvent3ImpressionSet other(f.clock);
    other.addEi(std::string("EI"), std::string("0EAE"), 3, true);
    impressions.addEi(std::string("EI"), std::string("0EAE"), 3, true);
    impressions.addEi(std::string("EI3"), std::string("x"), 3, true);
    impressions.transferAllObjectsToSet(&other);
    CHECK(other.count() == 2);
    CHECK(impressions.count() == 0);
    other.transferAllObjectsToSet(nullptr);
    CHECK(other.count() == 2);
  }
}

TEST_CASE("Prefetch upgrades of type 5 count once per event id between sends") {
  EventsFixture f;
  auto logger = f.makeLogger();
  // Of these four calls, type 5 counts once for "EI" and type 4 counts every time, giving 3
  // events. The send clears the processed set, so "EI" counts again afterwards.
  logger->addPrefetchUpgrade(5, "EI");
  logger->addPrefetchUpgrade(5, "EI");
  logger->addPrefetchUpgrade(4, "EI");
  logger->addPrefetchUpgrade(4, "EI");
  CHECK(logger->queuedEventCount() == 3);
  logger->sendPendingEvents();
  logger->addPrefetchUpgrade(5, "EI");
  CHECK(logger->queuedEventCount() == 1);
}

TEST_CASE("Request 145 carries the queue; failures are requeued") {
  EventsFixture f;
  auto logger = f.makeLogger();

  int calls = 0;
  // Nothing is queued, so no request is made and the handler is never called.
  logger->sendPendingEventsWithCompletionHandler([&](auto) { ++calls; });
  CHECK(f.connection->requests.empty());
  CHECK(calls == 0);  // nothing pending, nothing sent, nobody told

  const std::string id = logger->addUserInteraction(1, 3);
  // Null camera and content still queue an event, with the given type in its click tracking.
  logger->addCameraChange(nullptr, nullptr, 8);
  std::optional<platform::Error> outcome;
  logger->sendPendingEventsWithCompletionHandler([&](auto error) {
    ++calls;
    outcome = error;
  });
  REQUIRE(f.connection->requests.size() == 1);
  CHECK(f.connection->requests[0]->requestID() == 145);
  // Sending moves every queued event into one request and empties the queue before any answer.
  CHECK(logger->queuedEventCount() == 0);
  auto request = f.connection->sent(0);
  REQUIRE(request->eventArray_Count() == 2);
  // The send timestamp comes from the manual clock.
  CHECK(request->clientSendTimestampMs() == 1700000000000);
  CHECK(f.event(0, 0)->clientEventId() == id);
  // A camera change gets no id of its own but names the event before it.
  CHECK_FALSE(f.event(0, 1)->hasClientEventId());
  CHECK(f.event(0, 1)->loggingParams()->logicalParentId() == id);
  CHECK(f.event(0, 1)->loggingParams()->clickTracking()->veType() == 8);

  // The interaction queued meanwhile stays first, and the two failed events are appended after it,
  // so the original id ends at index 1.
  SUBCASE("without a retrier a failed request's events go back to the end of the queue") {
    logger->addUserInteraction(2, 3);
    f.connection->fail(0);
    CHECK(calls == 1);
    REQUIRE(outcome);
    const auto queued = logger->queuedEventsCopy();
    REQUIRE(queued.size() == 3);
    CHECK(queued[1]->clientEventId() == id);
  }

  SUBCASE("the retrier requeues a failed request's events once") {
    // The retrier holds the logger weakly, so the logger owning it does not keep itself alive.
    auto retrier = std::make_shared<KRVUserEvent3RequeueRetrier>(logger);
    logger->setRetrier(retrier);
    // With a retrier, the failed events go to it and not to the queue.
    f.connection->fail(0);
    CHECK(logger->queuedEventCount() == 0);
    CHECK(retrier->savedEventCount() == 2);

    logger->addUserInteraction(2, 3);
    logger->sendPendingEvents();
    // A successful answer asks the retrier to retry, and it moves its two saved events back into
    // the queue.
    f.connection->succeed(1);
    // The success gave the saved events back; they ride in the next request.
    CHECK(logger->queuedEventCount() == 2);
    logger->sendPendingEvents();
    REQUIRE(f.connection->requests.size() == 3);
    CHECK(f.event(2, 0)->clientEventId() == id);
    // Failing again, they are not kept a second time.
    f.connection->fail(2);
    // The retrier knows these events as already requeued, so saving them again drops them.
    CHECK(retrier->savedEventCount() == 0);
    CHECK(logger->queuedEventCount() == 0);

    logger->addUserInteraction(3, 3);
    // Saving hands the queued events to the retrier and answers their count.
    CHECK(logger->savePendingEventsWithCompletionHandler(nullptr) == 1);
    CHECK(retrier->savedEventCount() == 1);
  }
}

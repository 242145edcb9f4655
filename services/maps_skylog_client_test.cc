/*
 * Exercises the usage-log client against a recording uploader. A fixture gives the process a main
 * bundle identifier, an iPad model and a manual clock. The first case reads both message layers
 * back with an independent decoder and checks every field. The second case checks that the enabled
 * flag and the uploader pointer each gate delivery. The third tabulates how model names map to
 * device types.
 */
#include "services/maps_skylog_client.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/foundation/value.h"
#include "proto/messages/clientanalytics.pb.h"
#include "proto/pb_test_support.h"
#include "services/skylog_logger.h"

namespace {

// Stands in for the usage-log uploader: keeps what it is handed.
struct RecordingUploader : KRVSkylogEventLogger {
  // One uploader call as received, kept so a test can inspect the event bytes, the log source and
  // the account.
  struct Call {
    std::shared_ptr<KRVx_LogEvent> event;
    int32_t logSource;
    std::optional<std::string> account;
  };
  void logEvent(const std::shared_ptr<KRVx_LogEvent>& event, int32_t logSource,
                const std::optional<std::string>& account) override {
    // Records instead of uploading, so the number of calls shows whether the client reached the
    // uploader at all.
    calls.push_back({event, logSource, account});
  }
  std::vector<Call> calls;
};

// protobufjs's reading of bytes as a message of one of the usage-log schemas.
platform::Value DecodeIndependently(const std::string& type, const std::string& schema,
                                    const platform::Data& bytes) {
  bool ok = false;
  // The bytes travel as hex together with the schema file; ok reports whether the decode
  // succeeded, and the result comes back as JSON text.
  std::string json = PBTestRunMessageCheck("decode", type, bytes.hexString(), &ok, schema);
  REQUIRE(ok);
  std::optional<platform::Value> value = platform::Value::fromJSON(json);
  REQUIRE(value.has_value());
  return *value;
}

// The application whose use is counted: its main bundle names it.
struct ApplicationFixture {
  ApplicationFixture() {
    // The main bundle reads its identifier from Info.json under the scratch root; the identifier's
    // prefix makes this application first party.
    platform::testing::WriteTextFile(root / "Info.json",
                                     R"({"identifier": "com.orvane.maps.sample"})");
    platform::Bundle::setMainBundlePath(root.path());
    platform::Device::current()->setModel("iPad6,3");
  }
  ~ApplicationFixture() {
    // Clearing the bundle path and resetting the device model keep the fixture's identity out of
    // later tests.
    platform::Bundle::setMainBundlePath("");
    platform::Device::current()->reset();
  }

  platform::testing::ScratchRoot root;
  // The manual clock starts at 1'700'000'000.25 s, which the client reports as 1700000000250 ms.
  platform::ManualTimeScope time{1'700'000'000.25, 50.0};
  std::shared_ptr<RecordingUploader> uploader = std::make_shared<RecordingUploader>();
};

}  // namespace

TEST_CASE_FIXTURE(ApplicationFixture, "An API event count becomes a usage-log event of source 79") {
  KRVMapsSkylogClient client("2.2.30010", uploader);
  client.setBrindleCookie("cookie-123");
  client.addEventType(200, 10);
  REQUIRE(uploader->calls.size() == 1);
  const RecordingUploader::Call& call = uploader->calls[0];
  CHECK(call.logSource == 79);
  CHECK_FALSE(call.account.has_value());

  // Both layers read back by an independent decoder.
  platform::Value logEvent = DecodeIndependently(
      "krv.clientanalytics.LogEvent", "proto/messages/clientanalytics.proto", call.event->data());
  // The decoder renders the 64-bit time as a string, so it is compared as text.
  CHECK(logEvent["eventTimeMs"].stringValue() == "1700000000250");
  std::optional<platform::Data> extension =
      platform::Data::fromBase64(logEvent["sourceExtension"].stringValue());
  REQUIRE(extension.has_value());
  platform::Value apiEvent = DecodeIndependently(
      "krv.plotapi.PlotApiEvent", "proto/messages/plot_api_log.proto", *extension);
  CHECK(apiEvent["eventType"].intValue() == 200);
  CHECK(apiEvent["count"].intValue() == 10);
  CHECK(apiEvent["applicationName"].stringValue() == "com.orvane.maps.sample");
  CHECK(apiEvent["apiVersion"].stringValue() == "2.2.30010");
  CHECK(apiEvent["isFirstParty"].boolValue());
  // Device type 2 follows from the fixture's "iPad6,3" model.
  CHECK(apiEvent["deviceType"].intValue() == 2);
  CHECK(apiEvent["brindleCookie"].stringValue() == "cookie-123");
}

TEST_CASE_FIXTURE(ApplicationFixture, "Usage events go nowhere when disabled or without uploader") {
  KRVMapsSkylogClient client("2.2.30010", uploader);
  client.setEnabled(false);
  client.addEventType(200, 1);
  CHECK(uploader->calls.empty());

  client.setEnabled(true);
  // With the uploader cleared, addEventType still builds the event but drops it, so the recorder
  // stays empty even though the client is enabled.
  client.setSkylogLogger(nullptr);
  client.addEventType(200, 1);
  CHECK(uploader->calls.empty());
  // A client made the ordinary way hands its events to the process's uploader.
  KRVMapsSkylogClient plain("2.2.30010");
  CHECK(plain.enabled());
  // The one-argument constructor takes the process-wide uploader instance.
  CHECK(plain.skylogLogger() == KRVx_YQPSkylogLogger::sharedInstance());
}

TEST_CASE("Device types follow the model name") {
  struct Case {
    const char* model;
    int32_t type;
  };
  // "iphone" shows that the match is case-sensitive; "" and "Linux" fall through to 0.
  const Case cases[] = {{"iPhone", 1}, {"iPhone10,3", 1}, {"iPod touch", 4}, {"iPad", 2},
                        {"iPad Pro", 2}, {"Linux", 0},      {"", 0},          {"iphone", 0}};
  for (const Case& c : cases) {
    CAPTURE(c.model);
    CHECK(KRVMapsSkylogClient::deviceTypeForDeviceModel(c.model) == c.type);
  }
}

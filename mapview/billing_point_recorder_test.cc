/*
 * Tests the billing recorder by decoding each 28-byte report field by field. A fixture camera,
 * driven through the behaviour, checks the half-screen and integer-zoom rules; direct calls check
 * zoom clamping and spans across the antimeridian. A map view and a real connection check billing
 * as drawn and reports that travel in the next batch without a request of their own.
 */
#include "mapview/billing_point_recorder.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/billing_point_recorder_behavior.h"
#include "mapview/vector_map_view_test_support.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "renderer/render_target.h"
#include "services/braid_connection_request.h"
#include "services/braid_connection_test_support.h"
#include "services/braid_request_test_support.h"
#include "services/java_data_output.h"
#include "tools/braid_server/braid_wire.h"
#include "vector/camera.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::BillingPointRecorderBehavior;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;
using services_test::RecordingConnection;

// The fields of one report, read back byte by byte.
struct Report {
  int32_t billLatE6, billLngE6, centerLatE6, centerLngE6;
  int16_t zoom;
  int32_t latSpanE6, lngSpanE6;
  uint8_t locationFix, one;
};

// Reads four bytes as one big-endian value; Decode casts it to signed, so negative latitudes come
// back intact.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The offsets follow the layout: the bill point at 0 and 4, the centre at 8 and 12, a two-byte
// zoom at 16, the spans at 18 and 22, the location-fix byte at 26 and a byte the tests expect to
// be 1 at 27.
Report Decode(const std::vector<uint8_t>& b) {
  REQUIRE(b.size() == 28);
  Report r;
  r.billLatE6 = static_cast<int32_t>(Be32(&b[0]));
  r.billLngE6 = static_cast<int32_t>(Be32(&b[4]));
  r.centerLatE6 = static_cast<int32_t>(Be32(&b[8]));
  r.centerLngE6 = static_cast<int32_t>(Be32(&b[12]));
  r.zoom = static_cast<int16_t>((b[16] << 8) | b[17]);
  r.latSpanE6 = static_cast<int32_t>(Be32(&b[18]));
  r.lngSpanE6 = static_cast<int32_t>(Be32(&b[22]));
  r.locationFix = b[26];
  r.one = b[27];
  return r;
}

// The payload a request writes into its batch.
std::vector<uint8_t> Payload(const std::shared_ptr<KRVBRAIDConnectionRequest>& request) {
  krvcore::utils::JavaDataOutput out;
  request->asyncSerializeRequestData(out, nullptr);
  const platform::Data data = out.data();
  return {data.begin(), data.end()};
}

// Rounds to the nearest microdegree, so 40.0000004 degrees gives 40000000.
int32_t E6(double degrees) { return static_cast<int32_t>(std::round(degrees * 1e6)); }

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// World units per pixel of a straight-down camera: the world's 2^30 units span 256 x 2^zoom
// pixels.
double UnitsPerPixel(double zoom) { return std::exp2(30.0) / (256 * std::exp2(zoom)); }

// A map camera, its behaviour and a recorder on a connection that records.
struct BillingFixture {
  // Declared before recorder, since members initialise in declaration order and the recorder takes
  // the connection when it is built; the lambda reads locationFix through this on each report, so
  // a test may set it after construction.
  std::shared_ptr<RecordingConnection> connection = std::make_shared<RecordingConnection>();
  bool locationFix = false;
  std::shared_ptr<KRVBillingPointRecorder> recorder =
      std::make_shared<KRVBillingPointRecorder>(connection, [this] { return locationFix; });
  // 400 by 300 pixels at scale 1, looking straight down on latitude 40, longitude 10 at zoom 10,
  // where one pixel is 2^30 / (256 x 2^10) = 4096 world units.
  reffed_ptr<Camera> camera =
      MakeReffed<Camera>(MakeReffed<krvcore::renderer::RenderTarget>(kWidth, kHeight, 1.0f),
                         CameraPosition(Point2D::MakeWithLatLong(40, 10), 10.0f, 0, 0, 0));
  reffed_ptr<BillingPointRecorderBehavior> behavior =
      MakeReffed<BillingPointRecorderBehavior>(recorder, camera);

  Point2D Target() const { return camera->GetCameraPosition().target(); }
  void Move(const CameraPosition& position) { camera->SetCameraPosition(position); }
  // One frame; answers the reports queued by it.
  std::vector<Report> Frame() {
    // Counting what was enqueued before this frame lets repeated calls answer only the new
    // reports.
    const size_t before = connection->enqueued().size();
    behavior->Commit(nullptr);
    // The commit only queues the decision, so waiting on the recorder's queue is what makes its
    // reports visible here.
    REQUIRE(recorder->waitForQueueWithTimeout(5));
    const auto enqueued = connection->enqueued();
    std::vector<Report> reports;
    for (size_t i = before; i < enqueued.size(); ++i) {
      CHECK(enqueued[i]->requestID() == 7);
      reports.push_back(Decode(Payload(enqueued[i])));
    }
    return reports;
  }
};

TEST_CASE_FIXTURE(BillingFixture, "Billing points: the first camera, the fields of a report") {
  locationFix = true;
  const auto first = Frame();
  REQUIRE(first.size() == 1);
  const Report& r = first[0];
  const Point2D target = Target();
  CHECK(r.billLatE6 == E6(target.latitude()));
  CHECK(r.billLngE6 == E6(target.longitude()));
  CHECK(r.centerLatE6 == r.billLatE6);
  CHECK(r.centerLngE6 == r.billLngE6);
  CHECK(r.zoom == 10);
  // A straight-down view spans its pixels at the zoom's scale; 2^30 units make 360 degrees.
  const double degreesPerUnit = 360.0 / std::exp2(30.0);
  const double cosLat = std::cos(target.latitude() * M_PI / 180);
  // At zoom 10 the 400-pixel width is 1,638,400 units, about 0.5493 degrees or 549,316
  // microdegrees; the height is 1,228,800 units, about 0.4120 degrees, scaled by cos 40 degrees to
  // roughly 315,600.
  CHECK(r.lngSpanE6 ==
        doctest::Approx(kWidth * UnitsPerPixel(10) * degreesPerUnit * 1e6).epsilon(0.01));
  CHECK(r.latSpanE6 ==
        doctest::Approx(kHeight * UnitsPerPixel(10) * degreesPerUnit * 1e6 * cosLat).epsilon(0.01));
  CHECK(r.locationFix == 1);
  CHECK(r.one == 1);

  // An unchanged camera costs nothing; no report is ever sent on its own.
  CHECK(Frame().empty());
  // The report was only enqueued; nothing went out on its own.
  CHECK(connection->sentCount() == 0);
}

TEST_CASE_FIXTURE(BillingFixture, "Billing points follow whole screens of movement") {
  // doctest reruns the case from the top for each SUBCASE, so both subcases measure from this
  // first report.
  REQUIRE(Frame().size() == 1);
  const Point2D last = Target();
  const double s = UnitsPerPixel(10);

  SUBCASE("less than half a screen bills nothing, more bills the next screen") {
    // 0.4 of the width is 655,360 units, under the half screen of 819,200.
    Move(camera->GetCameraPosition().PositionWithTarget(
        last + Point2D{static_cast<int32_t>(0.4 * kWidth * s), 0}));
    CHECK(Frame().empty());

    // 0.6 of the width, 983,040 units, passes half a screen, so the bill moves a whole width,
    // 1,638,400 units, east of the last one while the centre is the camera's own.
    const Point2D center = last + Point2D{static_cast<int32_t>(0.6 * kWidth * s), 0};
    Move(camera->GetCameraPosition().PositionWithTarget(center));
    const auto reports = Frame();
    REQUIRE(reports.size() == 1);
    const Point2D east = last + Point2D{static_cast<int32_t>(kWidth * s), 0};
    CHECK(reports[0].billLngE6 == doctest::Approx(E6(east.longitude())).epsilon(1e-6));
    CHECK(reports[0].billLatE6 == E6(last.latitude()));
    CHECK(reports[0].centerLngE6 == E6(center.longitude()));
  }
  SUBCASE("a jump of more than a screen bills the new centre itself") {
    // 1.5 heights, 1,843,200 units, lie beyond a whole screen of 1,228,800, and the expected bill
    // is the centre itself rather than a grid point.
    const Point2D center = last + Point2D{0, static_cast<int32_t>(1.5 * kHeight * s)};
    Move(camera->GetCameraPosition().PositionWithTarget(center));
    const auto reports = Frame();
    REQUIRE(reports.size() == 1);
    CHECK(reports[0].billLatE6 == E6(center.latitude()));
    CHECK(reports[0].billLngE6 == E6(center.longitude()));
  }
}

TEST_CASE("Billing points follow the integer zoom") {
  struct Case {
    float from, to;
    size_t reports;
    int16_t zoom;
  };
  // The zoom is billed rounded: 10.4 and 10.6 round to 10 and 11, giving one report at 11, while
  // 10.4 to 10.45 stays on 10 and 10.6 to 11.4 stays on 11, giving none.
  const Case cases[] = {{10.4f, 10.6f, 1, 11}, {10.4f, 10.45f, 0, 0}, {10.6f, 11.4f, 0, 0}};
  for (const auto& c : cases) {
    CAPTURE(c.from);
    CAPTURE(c.to);
    // A fresh fixture each time, since a plain loop, unlike a SUBCASE, does not rerun the setup.
    BillingFixture f;
    f.Move(f.camera->GetCameraPosition().PositionWithZoom(c.from));
    REQUIRE(f.Frame().size() == 1);
    f.Move(f.camera->GetCameraPosition().PositionWithZoom(c.to));
    const auto reports = f.Frame();
    REQUIRE(reports.size() == c.reports);
    if (!reports.empty()) {
      CHECK(reports[0].zoom == c.zoom);
      CHECK(reports[0].billLatE6 == E6(f.Target().latitude()));
    }
  }
}

TEST_CASE("Billing reports clamp the zoom and measure a view across the antimeridian") {
  const Point2D p = Point2D::MakeWithLatLong(0, 179.5);
  // Twenty million units wide around longitude 179.5, so the rectangle wraps across the
  // antimeridian, yet the span is its full width.
  const krvcore::model::WrappedRectangle2D across(
      krvcore::model::Rectangle2D(p.x - 10000000, -5000, p.x + 10000000, 5000));
  REQUIRE(across.isSplit());
  // About 0.33528 microdegrees per unit.
  const double k = kKRVBillingPointMicrodegreesPerWorldUnit;
  CHECK(k == doctest::Approx(360e6 / std::exp2(30.0)));
  struct Case {
    int32_t zoom;
    int16_t sent;
  };
  // The zoom is clamped to 0 through 30: 35 goes out as 30, -3 as 0 and 12 unchanged.
  for (const Case c : {Case{35, 30}, Case{-3, 0}, Case{12, 12}}) {
    const platform::Data data = KRVBillingPointRecorder::BillingReport(p, p, c.zoom, across, false);
    const Report r = Decode({data.begin(), data.end()});
    CHECK(r.zoom == c.sent);
    // 20,000,000 x k truncates to 6,705,522 microdegrees, about 6.7 degrees; the height of 10,000
    // units gives 3,352.
    CHECK(r.lngSpanE6 == static_cast<int32_t>(20000000 * k));
    CHECK(r.latSpanE6 == static_cast<int32_t>(10000 * k));
    CHECK(r.locationFix == 0);
  }
}

TEST_CASE_FIXTURE(MapViewFixture, "A recorder set on a map view bills its render camera as drawn") {
  auto connection = std::make_shared<RecordingConnection>();
  auto recorder = std::make_shared<KRVBillingPointRecorder>(connection);
  // Set before the renderer exists: its creation adds the recorder's behaviour.
  view->setBillingPointRecorder(recorder);
  Show();
  REQUIRE(view->billingPointRecorderBehavior() != nullptr);
  CHECK(dynamic_cast<BillingPointRecorderBehavior*>(view->billingPointRecorderBehavior().get()) !=
        nullptr);
  Now([&] {
    view->setCameraLatitude(40);
    view->setCameraLongitude(10);
    view->setCameraZoomLevel(12);
  });
  const auto reports = [&] {
    REQUIRE(recorder->waitForQueueWithTimeout(5));
    std::vector<Report> all;
    for (const auto& request : connection->enqueued()) all.push_back(Decode(Payload(request)));
    return all;
  };

  Frame();
  REQUIRE(reports().size() == 1);
  const Report first = reports()[0];
  CHECK(first.billLatE6 == doctest::Approx(40e6).epsilon(1e-6));
  CHECK(first.billLngE6 == doctest::Approx(10e6).epsilon(1e-6));
  CHECK(first.zoom == 12);
  // The extent is the view's own, in points whatever the pixels: 2^30 units make 360 degrees and
  // a point at zoom 12 covers 2^30 / (256 x 2^12) units.
  const double width = view->bounds().size.width;
  // At zoom 12 a point spans 360 / 1,048,576 degrees, so a view 320 points wide, for instance,
  // would report about 109,863 microdegrees.
  const double degreesPerPoint = 360.0 / (256 * std::exp2(12.0));
  CHECK(first.lngSpanE6 == doctest::Approx(width * degreesPerPoint * 1e6).epsilon(0.01));

  // A drag across 60 % of the view's width bills the point one view width away, on a screen of
  // two pixels a point as on any other.
  REQUIRE(view->behaviorCamera()->render_target()->scale() == 2);
  Now([&] {
    // The finger moves from 0.8 to 0.2 of the width, dragging the map 60 % of the view; that is
    // more than half, so the bill steps one whole width east while the centre moves 0.6 of it.
    view->willStartPanFrom({width * 0.8, 20});
    view->didPanTo({width * 0.2, 20});
  });
  Frame();
  Frame();
  REQUIRE(reports().size() == 2);
  const Report second = reports()[1];
  CHECK(second.billLngE6 - first.billLngE6 ==
        doctest::Approx(width * degreesPerPoint * 1e6).epsilon(0.01));
  CHECK(second.billLatE6 == first.billLatE6);
  CHECK(second.centerLngE6 - first.centerLngE6 ==
        doctest::Approx(0.6 * width * degreesPerPoint * 1e6).epsilon(0.01));
  CHECK(connection->sentCount() == 0);
}

TEST_CASE("Queued billing reports make no POST and ride in the next batch") {
  services_test::ConnectionFixture f;
  // A report is its 28 bytes with no length in front, and nothing comes back for it.
  f.server.setHandler(
      kKRVBillingPointRequestID,
      [](braid_server::WireReader& request, braid_server::WireWriter&) { request.bytes(28); });
  auto recorder = std::make_shared<KRVBillingPointRecorder>(f.connection);
  const Point2D center = Point2D::MakeWithLatLong(40, 10);
  const auto camera =
      MakeReffed<Camera>(MakeReffed<krvcore::renderer::RenderTarget>(kWidth, kHeight, 1.0f),
                         CameraPosition(center, 10.0f, 0, 0, 0));
  // Forced updates bill the same unmoved camera each time, giving three reports where unforced
  // ones would give one.
  for (int i = 0; i < 3; ++i) recorder->updateCamera(camera, true);
  REQUIRE(recorder->waitForQueueWithTimeout(5));
  CHECK(f.server.batchCount() == 0);

  services_test::Outcomes outcomes;
  // An ordinary request opens a batch, and the queued reports travel inside it.
  f.connection->sendRequest(outcomes.request(50, "ordinary"));
  REQUIRE(outcomes.waitFor(1));
  CHECK_FALSE(outcomes.get("ordinary").error);
  REQUIRE(f.server.batchCount() == 1);
  const braid_server::Batch batch = f.server.batches()[0];
  std::vector<Report> reports;
  // The batch also holds the ordinary request, so only billing ids are decoded.
  for (const auto& request : batch.requests) {
    if (request.id != kKRVBillingPointRequestID) continue;
    reports.push_back(Decode({request.payload.begin(), request.payload.end()}));
  }
  REQUIRE(reports.size() == 3);
  for (const Report& r : reports) {
    CHECK(r.billLatE6 == E6(center.latitude()));
    CHECK(r.billLngE6 == E6(center.longitude()));
    CHECK(r.zoom == 10);
    CHECK(r.one == 1);
  }
}

}  // namespace

TEST_CASE_FIXTURE(MapViewFixture, "A forced billing point goes out unmoved and reaches the server") {
  services_test::ConnectionFixture f;
  f.server.setHandler(
      kKRVBillingPointRequestID,
      [](braid_server::WireReader& request, braid_server::WireWriter&) { request.bytes(28); });
  auto recorder = std::make_shared<KRVBillingPointRecorder>(f.connection);
  view->setBillingPointRecorder(recorder);
  // Nothing without a renderer's camera to report.
  Show();
  Now([&] {
    view->setCameraLatitude(-33);
    view->setCameraLongitude(151);
    view->setCameraZoomLevel(9);
  });
  // The first frame bills the new camera, and waiting drains the queue before the unmoved frame
  // below.
  Frame();
  REQUIRE(recorder->waitForQueueWithTimeout(5));
  // The camera has not moved since its first report: only a forced report bills it again, each
  // time it is asked for.
  Frame();
  // Each forced call bills again though the camera is unchanged, so with the first report the
  // batch should hold three.
  view->forceSendBillingPoint();
  view->forceSendBillingPoint();
  REQUIRE(recorder->waitForQueueWithTimeout(5));
  CHECK(f.server.batchCount() == 0);

  services_test::Outcomes outcomes;
  f.connection->sendRequest(outcomes.request(50, "ordinary"));
  REQUIRE(outcomes.waitFor(1));
  REQUIRE(f.server.batchCount() == 1);
  const braid_server::Batch batch = f.server.batches()[0];
  std::vector<Report> reports;
  for (const auto& request : batch.requests) {
    if (request.id == kKRVBillingPointRequestID) {
      reports.push_back(Decode({request.payload.begin(), request.payload.end()}));
    }
  }
  REQUIRE(reports.size() == 3);
  for (const Report& r : reports) {
    CHECK(r.centerLatE6 == doctest::Approx(-33e6).epsilon(1e-6));
    CHECK(r.centerLngE6 == doctest::Approx(151e6).epsilon(1e-6));
    CHECK(r.zoom == 9);
  }
}

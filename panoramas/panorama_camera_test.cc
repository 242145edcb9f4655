// The public panorama values: degree conversions and clamps, updates, panoramas and links, and
// the layer's key forwarding to the GL view's layer.

#include "panoramas/panorama_camera.h"

#include <doctest/doctest.h>

#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/panorama.h"
#include "panoramas/panorama_layer.h"
#include "platform/animation/transaction.h"
#include "proto/messages/kerbline.pb.h"
#include "proto/pb_mutable_array.h"

TEST_CASE("Cameras clamp field of view, pitch and zoom but keep the heading") {
  // Each row is an input followed by the expected output. Pitch ±80 ends at ±75, zoom 0.5 rises to
  // 1 and 7 falls to 5, field of view 200 falls to 160 and 0.5 rises to 1, while heading 400
  // passes through.
  struct Row {
    double heading, pitch;
    float zoom;
    double fov;
    double outHeading, outPitch;
    float outZoom;
    double outFov;
  } rows[] = {
      {0, 80, 2, 90, 0, 75, 2, 90},
      {10, -80, 0.5f, 90, 10, -75, 1, 90},
      {400, 0, 7, 200, 400, 0, 5, 160},
      {-30, 20, 3, 0.5, -30, 20, 3, 1},
  };
  for (const auto& row : rows) {
    // The heading differs in every row, so it identifies a failing row.
    CAPTURE(row.heading);
    const auto camera = KRVPanoramaCamera::cameraWithHeading(row.heading, row.pitch, row.zoom, row.fov);
    // A relative tolerance covers the float round trip through radians and back.
    CHECK(camera->orientation().heading == doctest::Approx(row.outHeading).epsilon(1e-5));
    CHECK(camera->orientation().pitch == doctest::Approx(row.outPitch).epsilon(1e-5));
    CHECK(camera->zoom() == row.outZoom);
    CHECK(camera->FOV() == doctest::Approx(row.outFov).epsilon(1e-5));
  }
  // 400° stays about 6.98 radians: the view's layer wraps it, not the camera.
  CHECK(KRVPanoramaCamera::cameraWithHeading(400, 0, 1)->camera().yaw() ==
        doctest::Approx(6.981317));
  // The default constructor delegates to heading 0, pitch 0, zoom 1 and 90 degrees.
  const KRVPanoramaCamera plain;
  CHECK(plain.FOV() == doctest::Approx(90).epsilon(1e-5));
  CHECK(plain.zoom() == 1.0f);
}

TEST_CASE("Camera updates change one value, keep the fields of view and clamp again") {
  auto camera = KRVPanoramaCamera::cameraWithHeading(350, 10, 2, 70);
  // A vertical field of view is added so the updates below can be checked to carry it over
  // unchanged.
  krvcore::kerbline::CameraPosition withVertical = camera->camera();
  withVertical.UpdateVerticalFov(400, 300);
  camera->setCamera(withVertical);

  const auto rotated = camera->cameraWithUpdate(KRVPanoramaCameraUpdate::rotateBy(30));
  CHECK(rotated->orientation().heading == doctest::Approx(380).epsilon(1e-5));
  // 380 × π / 180 in double precision, narrowed to float, is about 6.632251.
  CHECK(rotated->camera().yaw() == doctest::Approx(6.632251));
  CHECK(rotated->orientation().pitch == doctest::Approx(10).epsilon(1e-5));
  CHECK(rotated->camera().vertical_fov() == withVertical.vertical_fov());
  CHECK(rotated->FOV() == doctest::Approx(70).epsilon(1e-5));

  CHECK(camera->cameraWithUpdate(KRVPanoramaCameraUpdate::setHeading(-20))->orientation().heading ==
        doctest::Approx(-20).epsilon(1e-5));
  // Pitch 100 is clamped to 75 by the new position; likewise zoom 0 is raised to 1 and 8 lowered
  // to 5.
  CHECK(camera->cameraWithUpdate(KRVPanoramaCameraUpdate::setPitch(100))->orientation().pitch ==
        doctest::Approx(75).epsilon(1e-5));
  CHECK(camera->cameraWithUpdate(KRVPanoramaCameraUpdate::setZoom(0))->zoom() == 1.0f);
  CHECK(camera->cameraWithUpdate(KRVPanoramaCameraUpdate::setZoom(8))->zoom() == 5.0f);
  // updateWithAction takes any function; here GetZoomed(4) sets the zoom directly.
  const auto custom = camera->cameraWithUpdate(KRVPanoramaCameraUpdate::updateWithAction(
      [](const krvcore::kerbline::CameraPosition& c) { return c.GetZoomed(4); }));
  CHECK(custom->zoom() == 4.0f);
  // An update without an action returns a position equal to its input.
  CHECK(KRVPanoramaCameraUpdate(nullptr).applyToCamera(withVertical) == withVertical);

  // No update at all: five zeros, as applications have seen so far.
  const auto zero = camera->cameraWithUpdate(nullptr);
  // Zero() leaves all five values at 0, zoom included, below the 1 the factories clamp to.
  CHECK(zero->camera().max_fov() == 0.0f);
  CHECK(zero->camera().vertical_fov() == 0.0f);
  CHECK(zero->camera().pitch() == 0.0f);
  CHECK(zero->camera().yaw() == 0.0f);
  CHECK(zero->zoom() == 0.0f);
}

TEST_CASE("Panoramas are equal by identifier and carry their links in degrees") {
  auto makeRecord = [](const char* id) {
    auto reply = KRVx_PXHKerblineResponseProto::message();
    reply->setPanoId(id);
    auto metadata = KRVx_PXHKerblineMetadataProto::message();
    auto links = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
    // Link yaws are written in millionths of a degree: -90000000 and 450000000 read back as
    // headings -90 and 450.
    for (int32_t yaw : {-90000000, 450000000}) {
      auto link = KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link::message();
      link->setPanoId(std::string(id) + "-next");
      link->setYawDegreeE6(yaw);
      links->addObject(link);
    }
    metadata->annotationProperties()->setLinkArray(links);
    reply->setMetadata(metadata);
    // Both links of a record carry its id plus "-next", which the link check below relies on.
    return std::make_shared<const KRVKerblinePanoramaData>(*reply);
  };
  const KRVPanorama a(makeRecord("same"));
  const KRVPanorama b(makeRecord("same"));
  const KRVPanorama c(makeRecord("other"));
  // a and b come from separate records with the same id yet compare equal and hash alike; c
  // differs only by id.
  CHECK(a == b);
  CHECK(a.hash() == b.hash());
  CHECK_FALSE(a == c);
  REQUIRE(a.links().size() == 2);
  CHECK(a.links()[0]->panoramaID() == "same-next");
  CHECK(a.links()[0]->heading() == doctest::Approx(-90).epsilon(1e-5));
  // Not wrapped.
  CHECK(a.links()[1]->heading() == doctest::Approx(450).epsilon(1e-5));
  CHECK(a.panoramaData() != nullptr);
}

TEST_CASE("The panorama layer writes radians to the GL view's layer and reads degrees back") {
  auto glLayer = std::make_shared<platform::Layer>();
  auto layer = std::make_shared<KRVPanoramaLayer>();
  // The panorama layer forwards its camera keys to glLayer, which the checks then read directly.
  layer->setWrapped(glLayer);
  CHECK(KRVPanoramaLayer::propertiesToForward().size() == 4);
  // The four sets run in one transaction with actions disabled, and the values are read only after
  // commit.
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  layer->setCameraHeading(45);
  layer->setCameraPitch(-10);
  layer->setCameraFOV(90);
  layer->setCameraZoom(2.5f);
  platform::Transaction::commit();
  // 45 × 0.017453292 is about π/4, -10 gives -0.17453292 and 90 about π/2; zoom 2.5 passes
  // unchanged.
  CHECK(glLayer->valueForKey("cameraHeading").doubleValue() == doctest::Approx(M_PI / 4));
  CHECK(glLayer->valueForKey("cameraPitch").doubleValue() == doctest::Approx(-0.17453292));
  CHECK(glLayer->valueForKey("cameraFOV").doubleValue() == doctest::Approx(M_PI / 2));
  CHECK(glLayer->valueForKey("cameraZoom").doubleValue() == 2.5);
  // Reading back narrows to float and multiplies by 57.29578, so 45 returns within 1e-6, both
  // through the typed getter and through valueForKey.
  CHECK(layer->cameraHeading() == doctest::Approx(45).epsilon(1e-6));
  CHECK(layer->valueForKey("cameraPitch").doubleValue() == doctest::Approx(-10).epsilon(1e-6));
  CHECK(layer->cameraFOV() == doctest::Approx(90).epsilon(1e-6));
  CHECK(layer->cameraZoom() == 2.5f);
}

// Panorama markers drawn on Mesa: placement and size by distance, draw order, queued changes,
// tap boxes, opacity and the rebuild after the atlases were cleared.

#include "panoramas/engine/markers_overlay_entity_group.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "panoramas/engine/kerbline_scene_test_support.h"
#include "panoramas/engine/overlay.h"
#include "panoramas/kerbline_angles.h"

namespace krvcore::kerbline {
namespace {

using kerbline_scene_test::SceneRenderer;

// A solid icon of w x h pixels at scale 1.
std::shared_ptr<const platform::Image> SolidIcon(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Four bytes per pixel in the order b, g, r, 255, so a w x h icon holds 4·w·h bytes.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < w * h; ++i) bytes.insert(bytes.end(), {b, g, r, 255});
  return platform::Image::withPixels(w, h, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(bytes));
}

// The default anchor (0.5, 1) puts the icon's bottom centre on the marker's ground point, as the
// tap-box test checks.
base::reffed_ptr<KerblineSceneMarker> Marker(std::shared_ptr<const platform::Image> icon,
                                             double distance, long long id, float heading = 0,
                                             platform::Point anchor = {0.5, 1}) {
  return base::MakeReffed<KerblineSceneMarker>(
      KRVKerblineMarkerDrawStyle::styleWithIcon(std::move(icon), anchor, "snippet"), heading,
      distance, id);
}

// Length of a column's first three entries: for column 0 of a marker transform this is the
// sprite's scale along x, used below as its on-screen size.
float ColumnLength(const math::Matrix4f& m, int c) {
  const math::Vector4f v = m.Column(c);
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Each test case gets a fresh overlay attached to the fixture's renderer, with one frame drawn;
// the destructor detaches it and draws once more.
struct MarkersFixture : SceneRenderer {
  base::reffed_ptr<Overlay> overlay = base::MakeReffed<Overlay>(camera, context, true);
  MarkersOverlayEntityGroup& group = *overlay->markers_group();
  std::shared_ptr<const platform::Image> red = SolidIcon(64, 64, 255, 0, 0);
  std::shared_ptr<const platform::Image> blue = SolidIcon(64, 64, 0, 0, 255);

  MarkersFixture() {
    overlay->AddEntitiesToRenderer(&renderer);
    renderer.Draw(true);
  }
  ~MarkersFixture() {
    overlay->RemoveEntitiesFromRenderer(&renderer);
    renderer.Draw(true);
  }
  // Counts pixels whose first channel equals r, third equals b and second is 0, so Count(255, 0)
  // finds red sprite pixels and Count(0, 255) blue ones.
  int Count(uint8_t r, uint8_t b) const {
    int n = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const auto p = At(x, y);
        n += p[0] == r && p[2] == b && p[1] == 0;
      }
    }
    return n;
  }
  // FAIL ends the test case when the marker has no transform; the return after it only satisfies
  // the compiler.
  math::Matrix4f TransformOf(long long id) {
    for (const auto& [marker, transform, box] : group.GetMarkerTransforms()) {
      if (marker->entityID() == id) return transform;
    }
    FAIL("no transform for marker " << id);
    return {};
  }
};

}  // namespace

TEST_CASE_FIXTURE(MarkersFixture, "a marker stands where its ground point is seen and shrinks past 19 m") {
  struct Case {
    double distance;
    float scale;  // relative to a marker next to the viewer
  };
  // Distances 0 and 19 keep full size, 39 m draws at half and 99 m at a fifth, so each marker's
  // column-0 length divided by marker 1's must equal the listed factor.
  const Case cases[] = {{0, 1}, {19, 1}, {39, 0.5f}, {99, 0.2f}};
  long long id = 1;
  for (const Case& c : cases) group.UpdateMarker(Marker(red, c.distance, id++));
  renderer.Draw(true);
  // Marker 1 stands at distance 0, so its width is the full-size reference for the other cases.
  const float nearby = ColumnLength(TransformOf(1), 0);
  // At distance 1 a quad k wide covers the icon's 64 points of the view's height.
  const float k = 64 * 2 * std::tan(camera->field_of_view() / 2) / camera->render_height_pt();
  CHECK(nearby == doctest::Approx(k));
  id = 1;
  for (const Case& c : cases) {
    CAPTURE(c.distance);
    CHECK(MarkersOverlayEntityGroup::ScaleForDistance(c.distance) == doctest::Approx(c.scale));
    CHECK(ColumnLength(TransformOf(id++), 0) / nearby == doctest::Approx(c.scale));
  }
  // 19 m ahead, 3 m below: on the line of sight, on the plane one unit in front of the eye.
  const math::Vector4f at = TransformOf(2).Column(3);
  CHECK(at.z == doctest::Approx(1));
  CHECK(at.y == doctest::Approx(-3.0f / 19));
  CHECK(at.x == doctest::Approx(0).epsilon(1e-6));

  // Turning away puts a marker behind the viewer out of sight; turning back shows it again.
  Look(kKerblinePi, 0, 1);
  renderer.Draw(true);
  // A translation depth of 0 is how an out-of-sight marker shows in its transform.
  CHECK(TransformOf(2).Column(3).z == doctest::Approx(0));
  // Looking back to heading 0 and 0.2 down brings the markers into view again, so both the depth
  // and the red pixels must return.
  Look(0, -0.2f, 1);
  Draw();
  CHECK(TransformOf(2).Column(3).z > 0.9f);
  CHECK(Count(255, 0) > 0);
}

TEST_CASE_FIXTURE(MarkersFixture, "of two markers in one direction the nearer is drawn over the farther") {
  Look(0, -0.45f, 1);
  int redNear = 0;
  int redFar = 0;
  int blueNear = 0;
  int blueFar = 0;
  // Each pass swaps which colour is nearer by updating identifiers 1 and 2 in place; the counts of
  // the two passes are then compared per colour.
  for (bool redIsNear : {true, false}) {
    group.UpdateMarker(Marker(red, redIsNear ? 5 : 8, 1));
    group.UpdateMarker(Marker(blue, redIsNear ? 8 : 5, 2));
    Draw();
    (redIsNear ? redNear : redFar) = Count(255, 0);
    (redIsNear ? blueFar : blueNear) = Count(0, 255);
  }
  CHECK(redFar > 0);
  CHECK(blueFar > 0);
  // A colour covers more pixels when near, being both larger and drawn over the other; when far it
  // still shows around the nearer sprite.
  CHECK(redNear > redFar);
  CHECK(blueNear > blueFar);
}

TEST_CASE_FIXTURE(MarkersFixture, "queued marker changes apply in order at the next frame") {
  Look(0, -0.45f, 1);
  // doctest reruns the whole test case, fixture included, for each subcase, so each one starts
  // from an empty group.
  SUBCASE("an update and a removal before a frame leave nothing") {
    // Both calls are queued and applied in order at the frame, so the removal undoes the update
    // and no sprite is made.
    group.UpdateMarker(Marker(red, 5, 1));
    group.RemoveMarker(1);
    Draw();
    CHECK(group.SpriteForMarker(1) == nullptr);
    CHECK(group.GetMarkerTransforms().empty());
    CHECK(Count(255, 0) == 0);
  }
  SUBCASE("a new style replaces the sprite in the same frame") {
    group.UpdateMarker(Marker(red, 5, 1));
    Draw();
    const auto old = group.SpriteForMarker(1);
    REQUIRE(old != nullptr);
    group.UpdateMarker(Marker(blue, 5, 1));
    // The new style is only queued, so until the next frame the old sprite is still the one
    // reported.
    CHECK(group.SpriteForMarker(1) == old);
    Draw();
    CHECK(group.SpriteForMarker(1) != old);
    CHECK(Count(255, 0) == 0);
    CHECK(Count(0, 255) > 0);
  }
  SUBCASE("the last opacity wins and later sprites get it") {
    group.UpdateMarker(Marker(red, 5, 1));
    // Only the last of the two opacities counts, and the marker queued before them gets it too.
    group.SetAlpha(0.2f);
    group.SetAlpha(0.7f);
    renderer.Draw(true);
    CHECK(group.SpriteForMarker(1)->ShaderState(kPassMarkers)->alpha() == 0.7f);
    // A sprite made after SetAlpha takes the stored opacity.
    group.UpdateMarker(Marker(blue, 8, 2));
    renderer.Draw(true);
    CHECK(group.SpriteForMarker(2)->ShaderState(kPassMarkers)->alpha() == 0.7f);
  }
  SUBCASE("a marker without an icon is kept but neither drawn nor hit") {
    // A null icon leaves the marker without a sprite, so it is missing from GetMarkerTransforms
    // and thus from tap tests.
    group.UpdateMarker(Marker(nullptr, 5, 1));
    Draw();
    CHECK(group.SpriteForMarker(1) == nullptr);
    CHECK(group.GetMarkerTransforms().empty());
    // The identifier is still taken: a later update of it replaces the stored marker.
    group.UpdateMarker(Marker(red, 5, 1));
    Draw();
    CHECK(group.SpriteForMarker(1) != nullptr);
  }
}

TEST_CASE_FIXTURE(MarkersFixture, "a marker's tap box stands on its anchor") {
  // A 16 x 32 icon gives a box one unit wide and two high in sprite units.
  const auto tall = SolidIcon(16, 32, 0, 255, 0);
  group.UpdateMarker(Marker(tall, 5, 1, 0, {0.5, 1}));
  group.UpdateMarker(Marker(tall, 5, 2, 0, {0, 0}));
  renderer.Draw(true);
  const auto transforms = group.GetMarkerTransforms();
  REQUIRE(transforms.size() == 2);
  // GetMarkerTransforms lists in identifier order, so index 0 is marker 1: the bottom-centre
  // anchor gives x -0.5..0.5 and y 0..2, while anchor (0, 0) gives x 0..1 and y -2..0.
  const BoundingBox bottom = std::get<2>(transforms[0]);
  CHECK(bottom.first == math::Vector3f{-0.5f, 0, 0});
  CHECK(bottom.second == math::Vector3f{0.5f, 2, 0});
  const BoundingBox topLeft = std::get<2>(transforms[1]);
  CHECK(topLeft.first == math::Vector3f{0, -2, 0});
  CHECK(topLeft.second == math::Vector3f{1, 0, 0});
}

TEST_CASE_FIXTURE(MarkersFixture, "of two markers under a tap the nearer one is reported") {
  Look(0, -0.45f, 1);
  group.UpdateMarker(Marker(red, 5, 1));
  group.UpdateMarker(Marker(blue, 8, 2));
  renderer.Draw(true);
  // The tap lies on the farther marker's centre, inside the nearer one's box too.
  const math::Vector4f centre =
      camera->vp_matrix() * (TransformOf(2) * math::Vector4f{0, 0.5f, 0, 1});
  const float side = static_cast<float>(size);
  const math::Vector2f tap = {(centre.x / centre.w + 1) / 2 * side,
                              (1 - centre.y / centre.w) / 2 * side};
  long long id = 0;
  // Both boxes hold the tap, and the marker at 5 m beats the one at 8 m because markers are chosen
  // by distance, not by how near their centre lies to the tap.
  REQUIRE(overlay->GetMarkerForTap(tap, {side, side}, camera->vp_matrix(), 10, &id));
  CHECK(id == 1);
  // With marker 1 removed the same tap falls to marker 2; a tap at (-100, -100) lies beyond the
  // 10-point slop of any box.
  group.RemoveMarker(1);
  renderer.Draw(true);
  REQUIRE(overlay->GetMarkerForTap(tap, {side, side}, camera->vp_matrix(), 10, &id));
  CHECK(id == 2);
  CHECK_FALSE(overlay->GetMarkerForTap({-100, -100}, {side, side}, camera->vp_matrix(), 10, &id));
}

TEST_CASE_FIXTURE(MarkersFixture, "after the atlases were cleared every sprite is rebuilt in place") {
  Look(0, -0.45f, 1);
  group.UpdateMarker(Marker(red, 5, 1));
  group.UpdateMarker(Marker(blue, 12, 2, 0.3f));
  group.SetAlpha(0.6f);
  Draw();
  const auto red1 = group.SpriteForMarker(1);
  const auto blue1 = group.SpriteForMarker(2);
  const math::Matrix4f redPlace = TransformOf(1);
  const math::Matrix4f bluePlace = TransformOf(2);
  const std::vector<uint8_t> before = pixels;

  // Clearing the atlases drops the sprites' pictures; the next frame must build new sprites with
  // the same transforms and opacity, so the image matches to the pixel.
  context->ClearTextureCaches();
  Draw();
  REQUIRE(group.SpriteForMarker(1) != nullptr);
  CHECK(group.SpriteForMarker(1) != red1);
  CHECK(group.SpriteForMarker(2) != blue1);
  CHECK(TransformOf(1) == redPlace);
  CHECK(TransformOf(2) == bluePlace);
  CHECK(group.SpriteForMarker(1)->ShaderState(kPassMarkers)->alpha() == 0.6f);
  CHECK(group.SpriteForMarker(2)->ShaderState(kPassMarkers)->alpha() == 0.6f);
  CHECK(pixels == before);
}

TEST_CASE_FIXTURE(MarkersFixture, "an image made after another was released gets its own picture") {
  Look(0, -0.45f, 1);
  group.UpdateMarker(Marker(SolidIcon(64, 64, 255, 0, 0), 5, 1));
  Draw();
  CHECK(Count(255, 0) > 0);
  // Each new image may reuse the address of the one released before it.
  for (int i = 0; i < 4; ++i) {
    // Passes 0 and 2 are blue and 1 and 3 red, alternating from the first red icon, so a picture
    // kept from an earlier image would show the wrong colour.
    const bool isRed = i % 2 == 1;
    group.UpdateMarker(Marker(SolidIcon(64, 64, isRed ? 255 : 0, 0, isRed ? 0 : 255), 5, 1));
    Draw();
    CAPTURE(i);
    CHECK((Count(255, 0) > 0) == isRed);
    CHECK((Count(0, 255) > 0) == !isRed);
  }
}

}  // namespace krvcore::kerbline

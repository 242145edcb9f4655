// The overlay's link search, hiding, opacity and tap tests, and its arrows and road names drawn
// on Mesa.

#include "panoramas/engine/overlay.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "labels/glyph_shader_state.h"
#include "panoramas/engine/kerbline_scene_test_support.h"
#include "panoramas/kerbline_angles.h"

namespace krvcore::kerbline {
namespace {

using kerbline_scene_test::SceneRenderer;

// An overlay of the fixture's camera and atlases, attached once its links are in.
struct OverlayFixture : SceneRenderer {
  explicit OverlayFixture(int side = kDefaultSize) : SceneRenderer(side) {}
  ~OverlayFixture() {
    if (overlay->renderer() != nullptr) overlay->RemoveEntitiesFromRenderer(&renderer);
    renderer.Draw(true);
  }
  base::reffed_ptr<Overlay> overlay = base::MakeReffed<Overlay>(camera, context, true);

  void Attach() {
    overlay->AddEntitiesToRenderer(&renderer);
    renderer.Draw(true);
  }
};

// Where a box lands on a view of size (w, h) through M: left, right, top, bottom in points.
std::array<float, 4> ScreenRect(const BoundingBox& box, const math::Matrix4f& m, float w,
                                float h) {
  std::array<float, 4> r = {std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
  for (const math::Vector3f& p : box.GetAllPoints()) {
    const math::Vector4f c = m * math::Vector4f{p.x, p.y, p.z, 1};
    const float x = (c.x / c.w + 1) / 2 * w;
    const float y = (1 - c.y / c.w) / 2 * h;
    r[0] = std::min(r[0], x);
    r[1] = std::max(r[1], x);
    r[2] = std::min(r[2], y);
    r[3] = std::max(r[3], y);
  }
  return r;
}

}  // namespace

TEST_CASE("the corners of a box are listed z, then y, then x, as given") {
  const BoundingBox box{{1, 2, 3}, {-1, -2, -3}};
  const auto points = box.GetAllPoints();
  CHECK(points[0] == math::Vector3f{1, 2, 3});
  CHECK(points[1] == math::Vector3f{-1, 2, 3});
  CHECK(points[2] == math::Vector3f{1, -2, 3});
  CHECK(points[3] == math::Vector3f{-1, -2, 3});
  CHECK(points[4] == math::Vector3f{1, 2, -3});
  CHECK(points[7] == math::Vector3f{-1, -2, -3});
}

TEST_CASE_FIXTURE(OverlayFixture, "the link in a heading is the nearest within 25 degrees") {
  overlay->AddLink({0.1f, "first", "A St"});
  overlay->AddLink({6.2f, "second", ""});
  overlay->AddLink({3.0f, "third", "C St"});
  overlay->AddLink({3.0f, "fourth", "D St"});
  struct Case {
    float yaw;
    const char* expected;  // null: no link
  };
  const Case cases[] = {
      {0.0f, "second"},   // 6.2 lies 0.083 away across north, 0.1 lies 0.1 away
      {0.6f, nullptr},    // both beyond 25°
      {-0.05f, "second"}, // a negative yaw is wrapped
      {2.8f, "third"},    // a tie keeps the earlier link
      {3.5f, nullptr},
  };
  for (const Case& c : cases) {
    CAPTURE(c.yaw);
    KerblineLink link;
    const bool found = overlay->GetLinkForYaw(c.yaw, &link);
    CHECK(found == (c.expected != nullptr));
    if (found && c.expected != nullptr) CHECK(link.panoramaID == c.expected);
  }
  // A link without a label has an arrow and no road name.
  const auto links = overlay->on_screen_links();
  REQUIRE(links.size() == 4);
  CHECK(links[1].name == nullptr);
  CHECK(links[0].name != nullptr);
  CHECK(overlay->groups().size() == 1 + 4 + 3);
  CHECK(overlay->groups()[0].get() == overlay->markers_group().get());
}

TEST_CASE_FIXTURE(OverlayFixture, "opacity and hiding reach arrows, shadows and names") {
  overlay->AddLink({0.0f, "ahead", "Main St"});
  Attach();
  const Overlay::OnScreenLink link = overlay->on_screen_links()[0];

  overlay->SetAlpha(0.5f);
  CHECK(link.arrow->arrow_shader()->color().w == doctest::Approx(0.4f));
  CHECK(link.arrow->shadow_shader()->color().w == doctest::Approx(0.3f));
  CHECK(link.arrow->arrow_shader()->color().x == 1.0f);
  CHECK(link.name->opacity() == 0.5f);

  overlay->set_hide_arrows(true);
  KerblineLink found;
  CHECK_FALSE(overlay->GetLinkForYaw(0, &found));
  const math::Vector2f view = {static_cast<float>(size), static_cast<float>(size)};
  CHECK_FALSE(overlay->GetLinkForTap(view * 0.5f, view, overlayCamera->vp_matrix(), 1e6f, &found));
  // The render side applies the change at the next frame.
  CHECK(link.arrow->arrow_shader()->color().w == doctest::Approx(0.4f));
  renderer.Draw(true);
  CHECK(link.arrow->arrow_shader()->color().w == 0.0f);
  CHECK(link.arrow->shadow_shader()->color().w == 0.0f);
  CHECK(link.name->opacity() == 0.5f);
  overlay->SetAlpha(1.0f);
  CHECK(link.arrow->arrow_shader()->color().w == 0.0f);
  CHECK(link.name->opacity() == 1.0f);

  overlay->set_hide_names(true);
  renderer.Draw(true);
  CHECK(link.name->opacity() == 0.0f);

  // Groups made while a value is set start hidden.
  auto later = base::MakeReffed<Overlay>(camera, context, true);
  later->set_hide_arrows(true);
  later->AddLink({1.0f, "x", "Side St"});
  CHECK(later->on_screen_links()[0].arrow->arrow_shader()->color().w == 0.0f);
  CHECK(later->on_screen_links()[0].name->opacity() == 1.0f);
}

TEST_CASE_FIXTURE(OverlayFixture, "a tapped arrow is found within the slop, never behind") {
  overlay->AddLink({0.0f, "ahead", ""});
  overlay->AddLink({kKerblinePi, "behind", ""});
  Look(0, 0, 1);
  const float side = static_cast<float>(size);
  const math::Vector2f view = {side, side};
  const Overlay::OnScreenLink ahead = overlay->on_screen_links()[0];
  const math::Matrix4f vp = overlayCamera->vp_matrix();
  const auto rect =
      ScreenRect(ahead.arrow->GetBoundingBox(), vp * ahead.arrow->Transform(), side, side);
  REQUIRE(rect[1] < side);
  const math::Vector2f outside = {rect[1] + 8, (rect[2] + rect[3]) / 2};
  KerblineLink link;
  CHECK(overlay->GetLinkForTap(outside, view, vp, 10, &link));
  CHECK(link.panoramaID == "ahead");
  CHECK_FALSE(overlay->GetLinkForTap(outside, view, vp, 5, &link));

  // Seen through the main camera, which stands at the eye, the arrow behind lies wholly behind
  // the camera: no slop makes it hit.
  const math::Vector2f centre = view * 0.5f;
  link = {};
  overlay->GetLinkForTap(centre, view, camera->vp_matrix(), 1e6f, &link);
  CHECK(link.panoramaID != "behind");
  auto behindOnly = base::MakeReffed<Overlay>(camera, context, true);
  behindOnly->AddLink({kKerblinePi, "behind", ""});
  CHECK_FALSE(behindOnly->GetLinkForTap(centre, view, camera->vp_matrix(), 1e6f, &link));
}

TEST_CASE("the arrow's shadow darkens only the ground around the arrow") {
  OverlayFixture f(512);
  f.overlay->AddLink({0.0f, "ahead", ""});
  f.Attach();
  f.Look(0, 0, 1);
  const Overlay::OnScreenLink link = f.overlay->on_screen_links()[0];
  const math::Vector4f shadow = link.arrow->shadow_shader()->color();

  link.arrow->shadow_shader()->set_color({0, 0, 0, 0});
  f.Draw();
  const std::vector<uint8_t> arrowOnly = f.pixels;
  link.arrow->shadow_shader()->set_color(shadow);
  f.Draw();

  const std::array<uint8_t, 4> ground = {128, 128, 128, 255};
  int arrowPixels = 0;
  int shadowPixels = 0;
  for (size_t i = 0; i < f.pixels.size(); i += 4) {
    const bool arrow = arrowOnly[i] != 128;
    if (arrow) {
      ++arrowPixels;
      // Under the arrow the shadow never draws.
      CHECK(f.pixels[i] == arrowOnly[i]);
    } else if (f.pixels[i] < ground[0] - 20) {
      ++shadowPixels;
    }
  }
  CHECK(arrowPixels > 50);
  CHECK(shadowPixels > 0);
  CHECK(shadowPixels < arrowPixels);
}

TEST_CASE("a road name runs along its heading, 0.55 ahead and 0.4 below the eye") {
  struct Case {
    float heading;
    math::Vector3f along;  // where the text's x axis points
  };
  const Case cases[] = {{0, {0, 0, 1}}, {kKerblineHalfPi, {-1, 0, 0}}};
  for (const Case& c : cases) {
    CAPTURE(c.heading);
    const math::Matrix4f m = TextOverlay::TransformForHeading(c.heading);
    const math::Vector4f origin = m * math::Vector4f{0, 0, 0, 1};
    const math::Vector4f end = m * math::Vector4f{1, 0, 0, 1};
    // The start: 0.4 below, 0.55 along the heading, 0.08 to its right (heading + 90°).
    const math::Vector3f right = {-std::sin(c.heading + kKerblineHalfPi), 0,
                                  std::cos(c.heading + kKerblineHalfPi)};
    CHECK(origin.y == doctest::Approx(-0.4f));
    CHECK(origin.x * c.along.x + origin.z * c.along.z == doctest::Approx(0.55f));
    CHECK(origin.x * right.x + origin.z * right.z == doctest::Approx(0.08f));
    // The text rises 10° towards its end, 0.8 units per text unit.
    const math::Vector3f run = {end.x - origin.x, end.y - origin.y, end.z - origin.z};
    CHECK(run.x * c.along.x + run.z * c.along.z == doctest::Approx(0.8f * std::cos(0.17453292f)));
    CHECK(run.y == doctest::Approx(0.8f * std::sin(0.17453292f)));
  }
}

TEST_CASE_FIXTURE(OverlayFixture, "a detached road name stops rebuilding") {
  overlay->AddLink({0.0f, "ahead", "Main St"});
  Attach();
  const base::reffed_ptr<TextOverlay> name = overlay->on_screen_links()[0].name;
  const size_t attached = renderer.behavior_count();
  overlay->RemoveEntitiesFromRenderer(&renderer);
  renderer.Draw(true);
  CHECK(renderer.behavior_count() < attached);
  // Without an owner its behaviour asks for nothing, whatever the text does.
  name->text()->set_text("Other St");
  CHECK_FALSE(name->update_behavior()->Commit(&renderer));
  CHECK(name->entities().empty());
}

TEST_CASE("road-name glyphs are drawn where the heading lies, with their opacity") {
  kerbline_scene_test::UseBuiltCoreResources();
  OverlayFixture f;
  f.overlay->AddLink({kKerblineHalfPi, "left", "Main St"});
  f.overlay->SetAlpha(0.5f);
  f.Attach();
  const base::reffed_ptr<TextOverlay> name = f.overlay->on_screen_links()[0].name;
  // Glyphs load on the side and reach this thread through its run loop.
  for (int i = 0; i < 200 && name->entities().empty(); ++i) {
    platform::RunLoop::main()->runUntil([] { return false; }, 0.01);
    f.renderer.Draw(true);
  }
  REQUIRE_FALSE(name->entities().empty());
  for (const auto& entity : name->entities()) {
    auto* shader = static_cast<vector::GLGlyphTextureShaderState*>(
        entity->State(renderer::kEntityStateShader, kPassPanoramaOverlay).get());
    CHECK(shader->opacity() == 0.5f);
  }
  f.overlay->set_hide_arrows(true);  // only the name is drawn
  f.overlay->SetAlpha(1.0f);
  struct Case {
    float yaw;
    bool seen;
  };
  for (const Case c : {Case{kKerblineHalfPi, true}, Case{3 * kKerblineHalfPi, false},
                       Case{0, false}}) {
    CAPTURE(c.yaw);
    f.Look(c.yaw, -0.6f, 1);
    f.Draw();
    int changed = 0;
    for (size_t i = 0; i < f.pixels.size(); i += 4) changed += f.pixels[i] != 128;
    CHECK((changed > 20) == c.seen);
  }
}

}  // namespace krvcore::kerbline

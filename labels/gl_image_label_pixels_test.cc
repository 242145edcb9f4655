// Image labels drawn on Mesa into a framebuffer and read back, and their taps.

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <vector>

#include "labels/callout_geometry.h"
#include "labels/callout_test_support.h"
#include "labels/gl_image_label.h"
#include "labels/label_pixels_test_support.h"
#include "model/vector2f.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/sprite_test_support.h"
#include "renderer/vector_map_passes.h"

namespace gl_image_label_pixels_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::GLImageLabel;
using krvcore::vector::GLLabel;

// The framebuffer is 256 by 256 pixels, so the centre-relative coordinates At takes run from -128
// to 127 on each axis.
constexpr int kSize = 256;
// The camera looks at this point and the first and last cases anchor their labels on it, so those
// anchors land on the screen's centre.
constexpr Point2D kTarget{1 << 20, 1 << 20};
// The clear colour as 8-bit RGBA; InkedPixels counts every pixel that differs from it at all.
constexpr std::array<int, 4> kClear = {51, 102, 153, 255};
const krvcore::renderer::PassID kPass = krvcore::renderer::KRVVectorMap::kPassIDCallouts;

struct ImageScene {
  // Tilt is given in degrees and turned into radians for CameraPosition; TiltedScene passes 45.
  // Culling and depth testing are off so the flat image quad is drawn whatever its winding or
  // depth, and one ordered bin serves the pass the camera renders.
  explicit ImageScene(double tilt_degrees = 0) {
    target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    target->SetClearColor({kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1});
    renderer.AddRenderBins({new krvcore::renderer::OrderedRenderBin(kPass)});
    camera = MakeReffed<krvcore::vector::Camera>(
        target,
        krvcore::vector::CameraPosition(kTarget, 15, tilt_degrees * std::numbers::pi / 180, 0, 0),
        std::vector<krvcore::renderer::PassID>{kPass});
    renderer.AddCamera(camera);
  }

  // A rendering copy of a label showing the image with its anchor on the point.
  reffed_ptr<GLImageLabel> Copy(const Point2D& point, int anchor_x, int anchor_y) {
    // The tap case shows that a label built this way, with no feature, atlases or thread, can
    // neither prepare nor be hit; only its clone is drawable.
    auto label = GLImageLabel::CreateLabel(nullptr, camera, nullptr, nullptr, nullptr);
    label->set_world_point(point);
    label->set_image(image, anchor_x, anchor_y);
    auto copy = label->Clone(nullptr);
    // Clone returns a base-class pointer; the wrapper adds its own reference to the clone
    // alongside the one copy holds.
    return reffed_ptr<GLImageLabel>(static_cast<GLImageLabel*>(copy.get()),
                                    krvcore::base::kTakeNewRef);
  }

  void Draw(const reffed_ptr<GLImageLabel>& label) {
    // camera_changed is true on every call, so the label lays itself out for the camera each time
    // before the frame is read back into pixels.
    CHECK(label->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr));
    renderer.Draw(true);
    REQUIRE(target->SnapshotToMemory(pixels.data()));
  }

  // The pixel at (x, y) from the screen's centre, y upward (rows are stored bottom up).
  std::array<int, 4> At(int x, int y) const {
    return label_pixels_test::PixelFromCentre(pixels, kSize, x, y);
  }
  static bool Near(std::array<int, 4> a, std::array<int, 4> b, int tolerance = 2) {
    return label_pixels_test::Near(a, b, tolerance);
  }
  // Scans all 65,536 pixels; with one 40 by 30 image drawn, a count of exactly 1,200 means no
  // pixel outside the image changed.
  int InkedPixels() const {
    int count = 0;
    for (int y = -kSize / 2; y < kSize / 2; ++y) {
      for (int x = -kSize / 2; x < kSize / 2; ++x) count += Near(At(x, y), kClear, 0) ? 0 : 1;
    }
    return count;
  }

  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer renderer{clock.get()};
  reffed_ptr<krvcore::renderer::FBORenderTarget> target =
      MakeReffed<krvcore::renderer::FBORenderTarget>(sprite_test::RenderTexture(kSize, kSize),
                                                     1.0f);
  reffed_ptr<krvcore::vector::Camera> camera;
  // A 40 by 30 image; the tests take its first pixel's four bytes as the colour expected across
  // the whole image.
  reffed_ptr<krvcore::renderer::MutableImageData> image =
      callout_test::CairoImage(40, 30, 0xC0E03020u);
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);
};

struct TiltedScene : ImageScene {
  TiltedScene() : ImageScene(45) {}
  Point2D Ground(float x, float y) const {
    bool valid = false;
    return camera->GetGroundPlaneCoordinatesPx(krvcore::math::Vector2f{x, y}, &valid);
  }
};

TEST_CASE_FIXTURE(ImageScene, "An image label draws its premultiplied image above its anchor") {
  // With anchor 20, 30 the expected pixels put the image at x -20..19 and y 0..29 from the centre,
  // so the anchor is the middle of its bottom edge.
  auto label = Copy(kTarget, 20, 30);
  Draw(label);
  REQUIRE(label->image_entities().size() == 1);
  // The image's own premultiplied pixel over the clear colour.
  const auto& p = image->pixels();
  const int a = p[3];
  // Source-over with a premultiplied source: the image adds its own colour and lets through (255 -
  // a) / 255 of the clear colour.
  const auto over = [a](int src, int dst) { return src + dst * (255 - a) / 255; };
  const std::array<int, 4> expected = {over(p[0], kClear[0]), over(p[1], kClear[1]),
                                       over(p[2], kClear[2]), 255};
  // A middle point and three corners of the image's span; the next four lie one pixel beyond its
  // left, right, bottom and top edges.
  for (const auto& [x, y] :
       std::vector<std::array<int, 2>>{{0, 15}, {-20, 0}, {19, 29}, {-20, 29}}) {
    CAPTURE(x);
    CAPTURE(y);
    CHECK(Near(At(x, y), expected));
  }
  for (const auto& [x, y] :
       std::vector<std::array<int, 2>>{{-21, 15}, {20, 15}, {0, -1}, {0, 30}}) {
    CAPTURE(x);
    CAPTURE(y);
    CHECK(Near(At(x, y), kClear, 0));
  }
  CHECK(InkedPixels() == 40 * 30);
  CHECK(label->IsStable());

  SUBCASE("the label's alpha fades the image") {
    label->set_alpha(0.5f, false);
    Draw(label);
    // At half label alpha the premultiplied source halves, colour and alpha alike, so the clear
    // colour keeps (255 - a/2) / 255; one more unit of tolerance covers rounding.
    const auto half = [a](int src, int dst) { return src / 2 + dst * (255 - a / 2) / 255; };
    CHECK(Near(At(0, 15),
               {half(p[0], kClear[0]), half(p[1], kClear[1]), half(p[2], kClear[2]), 255}, 3));
  }
}

TEST_CASE_FIXTURE(TiltedScene, "An image label keeps its size in pixels at every depth") {
  // Rows 216 and 60 of the tilted view; the check below needs the second point to be more than 1.3
  // times as deep as the first.
  const Point2D near_point = Ground(kSize / 2, kSize - 40);
  const Point2D far_point = Ground(kSize / 2, 60);
  CHECK(camera->GetSceneDepth(far_point, true) > 1.3f * camera->GetSceneDepth(near_point, true));
  for (const Point2D& point : {near_point, far_point}) {
    auto label = Copy(point, 20, 30);
    Draw(label);
    // Upright and facing the viewer: about its 1,200 pixels wherever it stands.
    CHECK(InkedPixels() == doctest::Approx(1200).epsilon(0.08));
    // Removing the entities keeps the first label out of the second point's frame, so each count
    // sees a single image.
    label->RemoveEntitiesFromRenderer(&renderer, nullptr);
  }
}

TEST_CASE_FIXTURE(ImageScene, "A tap hits an image label's footprint, only on a rendering copy") {
  auto label = Copy(kTarget, 20, 30);
  const Point2D screen = krvcore::vector::ScreenPointFromGroundPoint(kTarget, camera);
  // The image's 40 by 30 pixel footprint above the anchor's screen point; screen rows grow
  // downward here, so the top is screen.y - 30.
  const krvcore::model::Rectangle2D frame(screen.x - 20, screen.y - 30, screen.x + 20, screen.y);
  label->set_ground_frustum(krvcore::vector::GroundFrustumForScreenRect(frame, camera));
  // A tap is a 4 by 4 pixel square around (x, y), turned into a ground frustum.
  const auto tap = [&](int x, int y) {
    return krvcore::vector::GroundFrustumForScreenRect(
        krvcore::model::Rectangle2D(x - 2, y - 2, x + 2, y + 2), camera);
  };
  CHECK(label->IsHitByTap(tap(screen.x, screen.y - 15)));
  CHECK_FALSE(label->IsHitByTap(tap(screen.x + 40, screen.y - 15)));
  CHECK_FALSE(label->IsHitByTap(tap(screen.x, screen.y + 20)));

  // The label itself, never cloned: the same point and frustum still give no hit, no drawing and
  // no bounds.
  auto worker_label = GLImageLabel::CreateLabel(nullptr, camera, nullptr, nullptr, nullptr);
  worker_label->set_world_point(kTarget);
  worker_label->set_ground_frustum(label->ground_frustum());
  CHECK_FALSE(worker_label->IsHitByTap(tap(screen.x, screen.y - 15)));
  CHECK_FALSE(
      worker_label->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr));
  CHECK(worker_label->Bounds().empty());
}

}  // namespace

}  // namespace gl_image_label_pixels_cases

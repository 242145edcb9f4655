/*
 * Doctest checks for the sticker draw style. They cover the factory defaults, inset sizes for
 * images, for laid-out and bare views, and for insets larger than the icon. They also cover
 * projecting icon points through cameras over a 640 by 960 render target at several scales and
 * bearings.
 */
#include "overlays/sticker_draw_style.h"

#include <doctest/doctest.h>

#include <cmath>

#include "renderer/render_target.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::Camera;
using krvcore::vector::CameraPosition;
// Converts degrees to radians for the camera's bearing.
constexpr double kDeg = M_PI / 180;

// The pixels are all zero; only the width, height and scale matter, and 80 pixels at scale 2 are
// 40 points.
std::shared_ptr<platform::Image> Icon(int width, int height, double scale = 1) {
  return platform::Image::withPixels(width, height, platform::PixelFormat::Gray8,
                                     std::vector<uint8_t>(static_cast<size_t>(width * height)),
                                     scale);
}

// The scale is the render target's, so pixel offsets from projectAnchor grow with it.
reffed_ptr<Camera> CameraAt(const CameraPosition& position, float scale) {
  auto target = MakeReffed<krvcore::renderer::RenderTarget>(640, 960, scale);
  return MakeReffed<Camera>(target, position);
}

}  // namespace

TEST_CASE("Marker draw style defaults") {
  auto icon = KRVStickerDrawStyle::styleWithIcon(Icon(4, 4));
  auto view = KRVStickerDrawStyle::styleWithView(platform::View::create({0, 0, 10, 20}));
  // The loop checks only the defaults that both factories share; viewUpdating, and which of the
  // image or view is set, are checked after it.
  for (const auto& style : {icon, view}) {
    CHECK(style->anchor() == platform::Point{0.5, 1.0});
    CHECK(style->bubbleAnchor() == platform::Point{0.5, 0.0});
    CHECK(style->animated());
    CHECK_FALSE(style->flat());
    CHECK_FALSE(style->bubbleUpdating());
    CHECK(style->rotation() == 0);
    CHECK(style->zIndex() == 0);
    CHECK(style->opacity() == 1.0f);
    // copy hands back the same pointer, so this compares identity.
    CHECK(KRVStickerDrawStyle::copy(style) == style);
  }
  CHECK_FALSE(icon->viewUpdating());
  CHECK(view->viewUpdating());
  CHECK(icon->iconView() == nullptr);
  CHECK(view->icon() == nullptr);
}

TEST_CASE("The inset size takes the alignment insets off the icon") {
  const platform::EdgeInsets insets{2, 4, 6, 8};
  // 80 x 120 pixels at scale 2: 40 x 60 points.
  auto image = KRVStickerDrawStyle::styleWithIcon(Icon(80, 120, 2)->withAlignmentRectInsets(insets));
  // Left plus right insets are 4 + 8 = 12 and top plus bottom are 2 + 6 = 8, so 40 x 60 becomes 28
  // x 52.
  CHECK(image->insetSize() == platform::Size{28, 52});
  auto view = platform::View::create({0, 0, 40, 60});
  view->setAlignmentRectInsets(insets);
  // A view framed at 40 x 60 measures exactly like the image.
  CHECK(KRVStickerDrawStyle::styleWithView(view)->insetSize() == platform::Size{28, 52});
  // Never laid out: nothing less the insets.
  auto bare = platform::View::create();
  bare->setAlignmentRectInsets(insets);
  // A view with no frame counts as 0 x 0, so the insets alone give -12 x -8.
  CHECK(KRVStickerDrawStyle::styleWithView(bare)->insetSize() == platform::Size{-12, -8});
  auto big = Icon(4, 4)->withAlignmentRectInsets({3, 3, 3, 3});
  // 4 - (3 + 3) = -2 each way; the size is not clamped.
  CHECK(KRVStickerDrawStyle::styleWithIcon(big)->insetSize() == platform::Size{-2, -2});
  // A null image leaves both the size and the insets at zero.
  CHECK(KRVStickerDrawStyle::styleWithIcon(nullptr)->insetSize() == platform::Size{0, 0});
}

TEST_CASE("Projecting points of a marker's icon") {
  const krvcore::model::Point2D position{123456, -654321};
  // Repeating at scales 1, 2 and 3 checks that offsets multiply by the render scale; the one-pixel
  // tolerance absorbs rounding.
  for (float scale : {1.0f, 2.0f, 3.0f}) {
    CAPTURE(scale);
    auto camera = CameraAt(CameraPosition(position, 14, 0, 0, 0), scale);
    // The reference is the marker's own world point at height 0 on screen.
    const auto marker = camera->GetScreenCoordinates3D({position.x, position.y, 0});
    auto style = KRVStickerDrawStyle::styleWithIcon(
        Icon(40, 60)->withAlignmentRectInsets({2, 4, 6, 8}));
    // The anchor itself lands on the marker.
    const auto anchor = style->projectAnchor(style->anchor(), position, camera);
    CHECK(std::abs(anchor.x - marker.x) <= 1);
    CHECK(std::abs(anchor.y - marker.y) <= 1);
    // The top centre: the inset height above (screen y grows downwards), in pixels.
    const auto top = style->projectAnchor({0.5, 0.0}, position, camera);
    CHECK(std::abs(top.x - marker.x) <= 1);
    // 52 is the inset height 60 - (2 + 6); at scale 3 the top sits about 156 pixels above the
    // marker.
    CHECK(std::abs((marker.y - top.y) - 52 * scale) <= 1);
  }
}

TEST_CASE("Only billboards turn with the map's bearing") {
  const krvcore::model::Point2D position{0, 0};
  auto north = CameraAt(CameraPosition(position, 14, 0, 0, 0), 1);
  // The turned camera differs from the north one only by 90 degrees in the fourth argument.
  auto turned = CameraAt(CameraPosition(position, 14, 0, 90 * kDeg, 0), 1);
  auto icon = Icon(20, 20);
  auto billboard = KRVStickerDrawStyle::styleWithIcon(icon);
  auto flat = KRVStickerDrawStyle::styleWithIcon(icon, {0.5, 1.0}, {0.5, 0}, true, true, false,
                                                 0, 0, 1);
  // Both cameras are compared against the north camera's centre, which relies on the marker
  // landing on the same screen point after the turn.
  const auto centre = north->GetScreenCoordinates3D({0, 0, 0});
  // On screen a billboard's top stays straight above the marker whatever the bearing; a flat
  // icon's top points north, which the turned map shows sideways.
  for (const auto& camera : {north, turned}) {
    const auto top = billboard->projectAnchor({0.5, 0}, position, camera);
    CHECK(std::abs(top.x - centre.x) <= 1);
    // 20 pixels is the full height of a 20-point icon with no insets at scale 1.
    CHECK(std::abs(std::abs(top.y - centre.y) - 20) <= 1);
  }
  const auto flatTop = flat->projectAnchor({0.5, 0}, position, turned);
  // The flat icon's top ends up 20 pixels sideways at the centre's height.
  CHECK(std::abs(std::abs(flatTop.x - centre.x) - 20) <= 1);
  CHECK(std::abs(flatTop.y - centre.y) <= 1);
}

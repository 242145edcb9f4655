/*
 * Builds marker styles that are never changed after construction, and measures and projects their
 * icons. The two constructors differ only in holding an image or a view. The one-argument
 * factories forward to the full ones with fixed defaults. insetSize gives the content size that
 * anchor fractions are scaled by. projectAnchor turns a point of the icon into a world offset
 * using the camera's render scale, eye distance and viewing angle, adds that offset to the
 * marker's world point, and asks the camera for the pixel on screen.
 */
#include "overlays/sticker_draw_style.h"

#include <cmath>

#include "platform/animation/layer.h"

namespace {

// Rounded half away from zero; values beyond any world offset (or not numbers) are held back
// so that the integer conversion stays defined.
int64_t Rounded(double value) {
  // The negated comparison also catches NaN, because every comparison with NaN is false:
  // Rounded(2e15) and Rounded(NaN) both give 0, while Rounded(-2.5) gives -3.
  if (!(std::abs(value) < 1e15)) return 0;
  return static_cast<int64_t>(std::round(value));
}

// Keeps the low 32 bits by going through unsigned, so a sum past the int32 range wraps around:
// 2147483648 comes out as -2147483648.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

KRVStickerDrawStyle::KRVStickerDrawStyle(std::shared_ptr<platform::Image> icon,
                                         platform::Point anchor, platform::Point bubbleAnchor,
                                         bool animated, bool flat, bool bubbleUpdating,
                                         double rotation, int32_t zIndex, float opacity)
    : icon_(std::move(icon)),
      anchor_(anchor),
      bubbleAnchor_(bubbleAnchor),
      animated_(animated),
      flat_(flat),
      viewUpdating_(false),
      bubbleUpdating_(bubbleUpdating),
      rotation_(rotation),
      zIndex_(zIndex),
      opacity_(opacity) {}

KRVStickerDrawStyle::KRVStickerDrawStyle(std::shared_ptr<platform::View> view,
                                         platform::Point anchor, platform::Point bubbleAnchor,
                                         bool animated, bool flat, bool viewUpdating,
                                         bool bubbleUpdating, double rotation, int32_t zIndex,
                                         float opacity)
    : iconView_(std::move(view)),
      anchor_(anchor),
      bubbleAnchor_(bubbleAnchor),
      animated_(animated),
      flat_(flat),
      viewUpdating_(viewUpdating),
      bubbleUpdating_(bubbleUpdating),
      rotation_(rotation),
      zIndex_(zIndex),
      opacity_(opacity) {}

KRVStickerDrawStyle::Ptr KRVStickerDrawStyle::styleWithIcon(
    std::shared_ptr<platform::Image> icon, platform::Point anchor, platform::Point bubbleAnchor,
    bool animated, bool flat, bool bubbleUpdating, double rotation, int32_t zIndex,
    float opacity) {
  // The object is const from the start, and copying is deleted, so sharing this pointer is the
  // only way to pass a style on.
  return std::make_shared<const KRVStickerDrawStyle>(std::move(icon), anchor, bubbleAnchor,
                                                     animated, flat, bubbleUpdating, rotation,
                                                     zIndex, opacity);
}

KRVStickerDrawStyle::Ptr KRVStickerDrawStyle::styleWithView(
    std::shared_ptr<platform::View> view, platform::Point anchor, platform::Point bubbleAnchor,
    bool animated, bool flat, bool viewUpdating, bool bubbleUpdating, double rotation,
    int32_t zIndex, float opacity) {
  return std::make_shared<const KRVStickerDrawStyle>(std::move(view), anchor, bubbleAnchor,
                                                     animated, flat, viewUpdating, bubbleUpdating,
                                                     rotation, zIndex, opacity);
}

KRVStickerDrawStyle::Ptr KRVStickerDrawStyle::styleWithIcon(std::shared_ptr<platform::Image> icon) {
  // The positional defaults are animated true, flat false, bubbleUpdating false, rotation 0,
  // zIndex 0 and opacity 1.
  return styleWithIcon(std::move(icon), {0.5, 1.0}, {0.5, 0.0}, true, false, false, 0, 0, 1.0f);
}

KRVStickerDrawStyle::Ptr KRVStickerDrawStyle::styleWithView(std::shared_ptr<platform::View> view) {
  // The same defaults as the image form, plus viewUpdating true as the sixth argument.
  return styleWithView(std::move(view), {0.5, 1.0}, {0.5, 0.0}, true, false, true, false, 0, 0,
                       1.0f);
}

platform::Size KRVStickerDrawStyle::insetSize() const {
  platform::Size size;
  platform::EdgeInsets insets;
  // Each constructor sets only one of the image or the view; with neither set, size and insets
  // stay zero and the result is 0 x 0.
  if (icon_) {
    size = icon_->size();
    insets = icon_->alignmentRectInsets();
  }
  if (iconView_) {
    // Reset so that a view without a layer measures 0 x 0 while its insets still subtract, which
    // gives a negative size.
    size = {};
    if (const auto& layer = iconView_->layer()) {
      const auto presentation = layer->presentationLayer();
      // Prefers the presentation layer's bounds when there is one, falling back to the layer's own
      // bounds.
      size = (presentation ? presentation : layer)->bounds().size;
    }
    insets = iconView_->alignmentRectInsets();
  }
  // For a 40 x 60 icon with insets top 2, left 4, bottom 6, right 8, the result is 40 - 12 = 28 by
  // 60 - 8 = 52.
  return {size.width - (insets.left + insets.right), size.height - (insets.top + insets.bottom)};
}

krvcore::math::Vector2f KRVStickerDrawStyle::projectAnchor(
    platform::Point p, const krvcore::model::Point2D& position,
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) const {
  const platform::Size inset = insetSize();
  const float w = static_cast<float>(inset.width);
  const float h = static_cast<float>(inset.height);
  // The icon's y axis points down and the world's north: the sign flip turns up into north.
  float dx = static_cast<float>(p.x - anchor_.x) * w;
  float dy = static_cast<float>(anchor_.y - p.y) * h;
  // Points become pixels here: the top centre of a 52-point-high inset with a bottom anchor gives
  // dy = 52, and 104 at render scale 2.
  dx *= camera->render_scale();
  dy *= camera->render_scale();

  double c = 1, s = 0, angle = rotation_;
  // A flat icon keeps c = 1 and s = 0, so its offset stays on the ground, turned only by its own
  // rotation and not by the bearing.
  if (!flat_) {
    // A billboard stands up towards the viewer by the viewing angle when upright, by nothing
    // when turned a quarter turn.
    const auto& position3 = camera->GetCameraPosition();
    // The tilt scales with cos(rotation): at rotation 0 the whole viewing angle applies. At
    // viewing angle 0, c = 1 and s = 0, so nothing rises.
    const double a = std::cos(rotation_) * position3.viewing_angle_radians();
    c = std::cos(a);
    s = std::sin(a);
    // Adding the bearing turns the offset with the map, so a billboard's top keeps pointing up the
    // screen.
    angle = rotation_ + position3.bearing_radians();
  }
  // The pixel offset is multiplied by eye distance over focal factor times render height, so the
  // world offset grows with the camera's distance.
  const float k = static_cast<float>(static_cast<double>(camera->eye_distance()) /
                                     (camera->focal_factor() * camera->render_height_px()));
  const double x = static_cast<float>(dx * k);
  const double y = static_cast<float>(dy * k);
  // Turns (x, c·y) clockwise by angle: at angle 0, X = x and Y = c·y; at a quarter turn, X = c·y
  // and Y = -x.
  const double X = std::cos(angle) * x + std::sin(angle) * (c * y);
  const double Y = std::cos(angle) * (c * y) - std::sin(angle) * x;
  const double Z = s * y;
  // The marker sits at height 0, so Z is the offset alone.
  const krvcore::model::Point3D world{Wrapped(position.x + Rounded(X)),
                                      Wrapped(position.y + Rounded(Y)), Wrapped(Rounded(Z))};
  const krvcore::math::Vector2f screen = camera->GetScreenCoordinates3D(world);
  // Rounded to whole pixels.
  return {std::roundf(screen.x), std::roundf(screen.y)};
}

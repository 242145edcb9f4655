/*
 * Builds sticker sprites and the helpers the marker pass needs: the anchor offset that places a
 * sprite, the frame of an animated image, a screen-height key, and an order that uses it. The
 * constructor and SwapIcon both derive the sprite offset from the style through
 * KRVStickerIconOffset, so a swapped icon keeps the same anchor placement. KRVStickerDrawsBefore
 * reads each sticker's z-index and stored screen key, so the key has to be set with setScreenKey
 * before the bin is sorted.
 */
#include "overlays/sticker_entity.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "base/display_info.h"
#include "overlays/offscreen_entities_host_view.h"
#include "renderer/vector_map_passes.h"

KRVStickerEntity::KRVStickerEntity(krvcore::base::reffed_ptr<krvcore::renderer::SpriteIcon> icon,
                                   KRVStickerDrawStyle::Ptr style, krvcore::model::Point2D position,
                                   double startTime, std::shared_ptr<platform::Image> capturedImage)
    : AnimatedSpriteEntity(std::move(icon), KRVStickerIconOffset(*style), true,
                           krvcore::renderer::KRVVectorMap::kPassIDMarker, "StickerEntity"),
      style_(std::move(style)),
      position_(position),
      startTime_(startTime),
      capturedImage_(std::move(capturedImage)) {}

bool KRVStickerEntity::SwapIcon(krvcore::base::reffed_ptr<krvcore::renderer::SpriteIcon> icon) {
  // Compares the icon objects by pointer.
  if (icon.get() == this->icon().get()) return false;
  SwitchSprite(std::move(icon), KRVStickerIconOffset(*style_));
  return true;
}

krvcore::math::Vector2f KRVStickerIconOffset(const KRVStickerDrawStyle& style) {
  const platform::Point anchor = style.anchor();
  const platform::Size inset = style.insetSize();
  // s is pixels per point: the display scale for a view, the image's scale for an image, and 1
  // with neither.
  double s = 1;
  platform::EdgeInsets insets;
  if (style.iconView()) {
    s = krvcore::system::DisplayInfo::DisplayScale();
    insets = style.iconView()->alignmentRectInsets();
  } else if (style.icon()) {
    s = style.icon()->scale();
    insets = style.icon()->alignmentRectInsets();
  }
  // With anchor (0.5, 1.0), inset 28 x 52, s = 2 and insets top 2, left 4, bottom 6, right 8: x =
  // 2·(4 - 8)/2 = -4 and y = 2·(6 - 2)/2 - 0.5·52·2 = -48.
  double x = (anchor.x - 0.5) * inset.width * s + s * (insets.left - insets.right) / 2;
  double y = s * (insets.bottom - insets.top) / 2 - (anchor.y - 0.5) * inset.height * s;
  if (style.iconView()) {
    // For a view, the host's shift is subtracted in x and added in y.
    const platform::Point shift =
        KRVOffscreenEntitiesHostView::shiftTransformForView(style.iconView().get(), s);
    x -= shift.x;
    y += shift.y;
  }
  return {static_cast<float>(x), static_cast<float>(y)};
}

size_t KRVStickerFrameIndex(double now, double start, double duration, size_t frameCount) {
  // A NaN duration fails the > 0 test and lands here as well.
  if (frameCount == 0 || !(duration > 0) || !std::isfinite(duration)) return 0;
  // fmod keeps the sign of now - start, so a clock before the start turns negative and goes to
  // frame 0. For example, with duration 1 and 4 frames, 2.6 s gives 0.6 and frame floor(2.4) = 2.
  const double elapsed = std::fmod(now - start, duration) / duration;
  if (!(elapsed >= 0)) return 0;
  const double index = std::floor(elapsed * static_cast<double>(frameCount));
  // Caps the index in case the product reaches frameCount.
  return std::min(static_cast<size_t>(index), frameCount - 1);
}

double KRVStickerScreenKey(const krvcore::model::Point2D& position,
                           const krvcore::model::Point2D& origin, double bearing) {
  const krvcore::model::Point2D d = (position - origin).wrapXToWorldBounds();
  // The key is d projected on (sin bearing, cos bearing): d.y at bearing 0 and d.x at a quarter
  // turn.
  return std::sin(bearing) * static_cast<double>(d.x) +
         std::cos(bearing) * static_cast<double>(d.y);
}

bool KRVStickerDrawsBefore(const krvcore::base::reffed_ptr<krvcore::renderer::BaseEntity>& a,
                           const krvcore::base::reffed_ptr<krvcore::renderer::BaseEntity>& b) {
  const auto* sa = dynamic_cast<const KRVStickerEntity*>(a.get());
  const auto* sb = dynamic_cast<const KRVStickerEntity*>(b.get());
  if (sa == nullptr || sb == nullptr) {
    // Other entities of the pass: after every sticker, among themselves by address.
    if (sa != sb) return sa != nullptr;
    return std::less<const void*>()(a.get(), b.get());
  }
  const int32_t za = sa->style()->zIndex(), zb = sb->style()->zIndex();
  if (za != zb) return za < zb;
  // Higher on the screen first, so the lower one draws on top.
  if (sa->screenKey() != sb->screenKey()) return sa->screenKey() > sb->screenKey();
  // Addresses are equal only for the same entity, so no entity draws before itself.
  return std::less<const void*>()(sa, sb);
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/vector2f.h"
#include "overlays/sticker_draw_style.h"
#include "platform/graphics/image.h"
#include "renderer/entity.h"
#include "renderer/sprite_icon.h"
#include "vector/animated_sprite_entity.h"

// The sprite of one marker in the marker pass: the style it was built from, the marker's world
// point, whether it is out of the renderer (culled), when the sticker first appeared (which drives
// the pop and the frame cycle, kept across updates), the frozen capture of a view marker, and its
// screen-height key for the current bearing.
class KRVStickerEntity : public krvcore::vector::AnimatedSpriteEntity {
 public:
  KRVStickerEntity(krvcore::base::reffed_ptr<krvcore::renderer::SpriteIcon> icon,
                   KRVStickerDrawStyle::Ptr style, krvcore::model::Point2D position,
                   double startTime, std::shared_ptr<platform::Image> capturedImage);

  const KRVStickerDrawStyle::Ptr& style() const { return style_; }
  const krvcore::model::Point2D& position() const { return position_; }
  bool culled() const { return culled_; }
  void set_culled(bool culled) { culled_ = culled; }
  double startTime() const { return startTime_; }
  const std::shared_ptr<platform::Image>& capturedImage() const { return capturedImage_; }
  // How far up the screen the sticker stands at a bearing; set only while the sticker is in no
  // sorted bin, or just before the bin is sorted again.
  double screenKey() const { return screenKey_; }
  void setScreenKey(double key) { screenKey_ = key; }
  // Switches to another atlas icon; false when it is the current one.
  bool SwapIcon(krvcore::base::reffed_ptr<krvcore::renderer::SpriteIcon> icon);

 protected:
  ~KRVStickerEntity() override = default;

 private:
  KRVStickerDrawStyle::Ptr style_;
  krvcore::model::Point2D position_;
  bool culled_ = true;
  double startTime_;
  std::shared_ptr<platform::Image> capturedImage_;
  double screenKey_ = 0;
};

// The anchor's place relative to the icon's centre in pixels, x right and y up: the sprite is
// drawn so that this point lies on the sticker's position.
krvcore::math::Vector2f KRVStickerIconOffset(const KRVStickerDrawStyle& style);

// The frame of an animated image shown `now` for a sticker that appeared at `start`: the frames
// in turn over the image's duration. A duration that is not a positive finite number, or a clock
// before the start, shows frame 0; the index never reaches the frame count.
size_t KRVStickerFrameIndex(double now, double start, double duration, size_t frameCount);

// How far up the screen a world point stands at a bearing (radians), measured from an origin
// near the camera's target with x taken the short way round the world, so that points on either
// side of the antimeridian compare as the screen shows them: larger is higher.
double KRVStickerScreenKey(const krvcore::model::Point2D& position,
                           const krvcore::model::Point2D& origin, double bearing);

// The marker pass's drawing order: z-index, then the sticker lower on the screen later (on top),
// then identity. Each sticker's key is fixed while it is in the bin, so the order is a strict
// weak order even for stickers in a line across the screen.
bool KRVStickerDrawsBefore(const krvcore::base::reffed_ptr<krvcore::renderer::BaseEntity>& a,
                           const krvcore::base::reffed_ptr<krvcore::renderer::BaseEntity>& b);

#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "model/vector2f.h"
#include "renderer/sprite_icon.h"

namespace krvcore {
namespace vector {

// Where a sprite stands among the sprites of its texture: later sprites draw over earlier ones.
class SpriteOrdering : public base::ReferenceCounted {
 public:
  using Order = std::tuple<int32_t, int32_t, uint32_t>;

  SpriteOrdering(Order order, int32_t priority, std::string name);

  // The order tuple, then the lower priority first, then the names byte-wise.
  bool operator<(const SpriteOrdering& other) const;

  const Order& order() const { return order_; }
  int32_t priority() const { return priority_; }
  const std::string& name() const { return name_; }

 protected:
  ~SpriteOrdering() override = default;

 private:
  Order order_;
  int32_t priority_;
  std::string name_;
};

// One icon anchored at a world point and drawn at its own size in pixels, whatever the zoom.
class Sprite : public base::ReferenceCounted {
 public:
  Sprite(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f offset,
         model::Point2D position, bool flipped, base::reffed_ptr<SpriteOrdering> ordering);
  Sprite(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f offset,
         model::Point2D position, bool flipped);

  // The quad's turn about its anchor; a plain sprite faces the screen upright.
  virtual float bearing_angle_radian() const { return 0; }
  // Sprites with an ordering come first, in the ordering's order; the others follow in address
  // order, so two distinct sprites without ordering are never equal.
  virtual bool operator<(const Sprite& other) const;

  const base::reffed_ptr<renderer::SpriteIcon>& icon() const { return icon_; }
  // Pixels from the anchor to the icon's centre.
  math::Vector2f offset() const { return offset_; }
  // The anchor in world units.
  model::Point2D position() const { return position_; }
  const base::reffed_ptr<SpriteOrdering>& ordering() const { return ordering_; }
  float alpha() const { return alpha_; }
  void set_alpha(float alpha) { alpha_ = alpha; }
  // The texture's rows run bottom-up.
  bool flipped() const { return flipped_; }
  // The owner bumps the version after changing the sprite, so batches rewrite its vertices.
  uint32_t version() const { return version_; }
  void set_version(uint32_t version) { version_ = version; }

 protected:
  ~Sprite() override = default;

 private:
  base::reffed_ptr<renderer::SpriteIcon> icon_;
  math::Vector2f offset_;
  model::Point2D position_;
  base::reffed_ptr<SpriteOrdering> ordering_;
  float alpha_ = 1.0f;
  bool flipped_;
  uint32_t version_ = 0;
};

// A sprite lying on the ground, turned by a bearing.
class GroundPlaneSprite : public Sprite {
 public:
  GroundPlaneSprite(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f offset,
                    model::Point2D position, bool flipped,
                    base::reffed_ptr<SpriteOrdering> ordering, float bearing);

  float bearing_angle_radian() const override { return bearing_; }

 protected:
  ~GroundPlaneSprite() override = default;

 private:
  float bearing_;
};

// Orders sprite holders by the sprites' own order.
struct sprite_compare {
  bool operator()(const base::reffed_ptr<Sprite>& a, const base::reffed_ptr<Sprite>& b) const {
    return *a < *b;
  }
};

// One corner of a sprite quad as the billboarded-quad program reads it.
struct SpriteVertex {
  float x, y;                // corner in pixels from the anchor (location 0)
  float u, v;                // texture coordinate (location 4)
  float anchor_x, anchor_y;  // anchor in world units from the entity's origin (location 10)
  float alpha;               // (location 11)
};
static_assert(sizeof(SpriteVertex) == 28);

enum SpritePlane : int32_t {
  kSpritePlaneScreen = 0,  // quads face the screen
  kSpritePlaneGround = 1,  // quads lie on the ground
};

}  // namespace vector
}  // namespace krvcore

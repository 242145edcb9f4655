/*
 * Decides which sprites draw over which. A SpriteOrdering compares by its order tuple, then its
 * priority, then its name. A Sprite compares through its ordering when both sides have one, and
 * otherwise falls back to presence of an ordering and then to addresses. GroundPlaneSprite only
 * adds a bearing to Sprite's construction.
 */
#include "vector/sprite.h"

#include <functional>
#include <utility>

namespace krvcore {
namespace vector {

SpriteOrdering::SpriteOrdering(Order order, int32_t priority, std::string name)
    : order_(order), priority_(priority), name_(std::move(name)) {}

bool SpriteOrdering::operator<(const SpriteOrdering& other) const {
  // std::tuple compares each member in its own type: the first two signed, the third unsigned.
  if (order_ != other.order_) return order_ < other.order_;
  if (priority_ != other.priority_) return priority_ < other.priority_;
  // std::string compares bytes as unsigned characters, the shorter first on a common prefix.
  return name_ < other.name_;
}

Sprite::Sprite(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f offset,
               model::Point2D position, bool flipped, base::reffed_ptr<SpriteOrdering> ordering)
    : icon_(std::move(icon)),
      offset_(offset),
      position_(position),
      ordering_(std::move(ordering)),
      flipped_(flipped) {}

// Delegates with a null ordering, so a sprite built this way sorts after every sprite that has
// one.
Sprite::Sprite(base::reffed_ptr<renderer::SpriteIcon> icon, math::Vector2f offset,
               model::Point2D position, bool flipped)
    : Sprite(std::move(icon), offset, position, flipped, nullptr) {}

bool Sprite::operator<(const Sprite& other) const {
  const bool ordered = ordering_ != nullptr;
  const bool other_ordered = other.ordering_ != nullptr;
  if (ordered && other_ordered) return *ordering_ < *other.ordering_;
  // Exactly one side has an ordering here, and this sprite is less only when it is that side.
  if (ordered != other_ordered) return ordered;
  // std::less gives a total order over pointers even for unrelated objects, so unordered sprites
  // keep one order for as long as they live. Two ordered sprites with equal orderings compare
  // equal both ways.
  return std::less<const Sprite*>()(this, &other);
}

GroundPlaneSprite::GroundPlaneSprite(base::reffed_ptr<renderer::SpriteIcon> icon,
                                     math::Vector2f offset, model::Point2D position, bool flipped,
                                     base::reffed_ptr<SpriteOrdering> ordering, float bearing)
    : Sprite(std::move(icon), offset, position, flipped, std::move(ordering)), bearing_(bearing) {}

}  // namespace vector
}  // namespace krvcore

/*
 * Holds collidables as a list of pointers plus the union of their boxes, which every query checks
 * before asking the members one by one; bounds_set_ tells an empty set from one with bounds.
 */
#include "model/collidable_set_2d.h"

#include <algorithm>
#include <limits>

#include "base/comma_delimited.h"

namespace krvcore::model {

CollidableSet2D::~CollidableSet2D() {
  if (!owns_) return;
  for (const Collidable2D* member : members_) delete member;
}

void CollidableSet2D::Add(const Collidable2D* collidable) {
  if (!collidable) return;
  const Rectangle2D box = collidable->BoundingBox();
  // The first box is taken as is, so a zero-area first member sets the bounds exactly.
  bounds_ = bounds_set_ ? bounds_.UnionWithRectangle(box) : box;
  bounds_set_ = true;
  members_.push_back(collidable);
}

Rectangle2D CollidableSet2D::BoundingBox() const {
  if (bounds_set_) return bounds_;
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  return Rectangle2D(kMin, kMin, kMin, kMin);
}

bool CollidableSet2D::ContainsPoint(const Point2D& p) const {
  if (!bounds_set_ || !bounds_.ContainsPoint(p)) return false;
  return std::any_of(members_.begin(), members_.end(),
                     [&](const Collidable2D* m) { return m->ContainsPoint(p); });
}

bool CollidableSet2D::IntersectsRegion2D(const Region2D& region) const {
  if (!bounds_set_) return false;
  const Rectangle2D overlap = bounds_.IntersectionWithRectangle(region.BoundingBox());
  // The overlap must have positive width and height, so a region meeting the bounds only along an
  // edge or at a corner is rejected before any member is asked.
  if (!(overlap.high().x > overlap.low().x && overlap.high().y > overlap.low().y)) return false;
  return std::any_of(members_.begin(), members_.end(),
                     [&](const Collidable2D* m) { return m->IntersectsRegion2D(region); });
}

std::string CollidableSet2D::StringValue() const {
  std::vector<std::string> items;
  items.reserve(members_.size());
  for (const Collidable2D* member : members_) items.push_back(member->StringValue());
  return "(" + krvcore::utils::krvutils::CommaDelimitedStringValues(items) + ")";
}

bool CollidableSet2D::operator==(const CollidableSet2D& other) const {
  if (members_.size() != other.members_.size()) return false;
  auto inBoth = [](const std::vector<const Collidable2D*>& a,
                   const std::vector<const Collidable2D*>& b) {
    return std::all_of(a.begin(), a.end(), [&](const Collidable2D* m) {
      return std::find(b.begin(), b.end(), m) != b.end();
    });
  };
  // Checking both directions with equal sizes ignores how often a member appears: {a, a, b} equals
  // {a, b, b}.
  return inBoth(members_, other.members_) && inBoth(other.members_, members_);
}

}  // namespace krvcore::model

/*
 * Measures and simplifies PolylineSpan2D, a view of the points from begin_ to end_ inside an array
 * starting at base_, and keeps Polyline2D, which owns its points, pointing into its own storage.
 * Bounds and length are computed on first use and stored in the span. Simplify runs a stack-based
 * Douglas-Peucker over the span and copies the kept points into a new Polyline2D. Assigning a
 * Polyline2D must rebase its pointers and clear the caches, since both refer to the old storage.
 */
#include "model/polyline_span_2d.h"

#include <cmath>
#include <limits>
#include <utility>

#include "model/int32_round.h"
#include "platform/foundation/text.h"

namespace krvcore::model {

namespace {

// The bounds cache counts as empty unless it has area, as the running bounds of the collision
// code do.
bool HasArea(const Rectangle2D& r) { return r.high().x > r.low().x && r.high().y > r.low().y; }

}  // namespace

Rectangle2D PolylineSpan2D::Bounds() const {
  // A cached rectangle of zero width or height counts as missing, so a straight horizontal or
  // vertical span is recomputed on each call.
  if (HasArea(cached_bounds_)) return cached_bounds_;
  cached_bounds_ = Rectangle2D(std::vector<Point2D>(begin_, end_));
  return cached_bounds_;
}

float PolylineSpan2D::Length() const {
  // 0 also means not yet computed, so a span of zero length recomputes on each call.
  if (cached_length_ != 0) return cached_length_;
  if (size() < 2) return 0;
  float length = 0;
  for (const Point2D* p = begin_ + 1; p < end_; ++p) length += p[-1].distanceToPoint(*p);
  cached_length_ = length;
  return length;
}

Point2D PolylineSpan2D::Interpolate(float t) const {
  if (empty()) return {0, 0};
  if (t <= 0) return *begin_;
  if (t >= 1) return end_[-1];
  if (size() == 1) return *begin_;
  float remaining = Length() * t;
  for (const Point2D* p = begin_ + 1; p < end_; ++p) {
    const Point2D& start = p[-1];
    const float d = start.distanceToPoint(*p);
    if (d >= remaining) {
      const Point2D delta = *p - start;
      return start + Point2D{math::TruncateToInt32(static_cast<float>(delta.x) * remaining / d),
                             math::TruncateToInt32(static_cast<float>(delta.y) * remaining / d)};
    }
    remaining -= d;
  }
  return end_[-1];
}

float PolylineSpan2D::DistanceSquared(const Point2D& p) const {
  // With no points there is nothing near: the largest distance, so an empty span never wins a
  // nearest-match.
  if (empty()) return std::numeric_limits<float>::max();
  // With one point there is no segment; the result is the squared distance to that point.
  if (size() == 1) {
    const float dx = static_cast<float>(math::WrapSub(p.x, begin_->x));
    const float dy = static_cast<float>(math::WrapSub(p.y, begin_->y));
    return dx * dx + dy * dy;
  }
  float best = std::numeric_limits<float>::max();
  for (const Point2D* q = begin_ + 1; q < end_; ++q) {
    best = std::min(best, p.distanceToLineSegment2(q[-1], *q));
  }
  return best;
}

float PolylineSpan2D::Distance(const Point2D& p) const { return std::sqrt(DistanceSquared(p)); }

void PolylineSpan2D::SelectVertices(float squaredTolerance, int step,
                                    std::set<uint64_t>* selected) const {
  // An explicit work list instead of recursion: a long, winding line would otherwise nest as
  // deep as it has points.
  std::vector<std::pair<const Point2D*, const Point2D*>> work = {{begin_, end_}};
  while (!work.empty()) {
    const auto [first, last] = work.back();
    work.pop_back();
    const int64_t n = last - first;
    // Skips ranges with no interior point, a step below 1, or a step that reaches the last point;
    // e.g. 3 points with step 2 leave no candidate.
    if (n < 3 || step <= 0 || n - 1 <= step) continue;
    const Point2D* taken = nullptr;
    float largest = squaredTolerance;
    for (int64_t i = step; i < n - 1; i += step) {
      // Ranges are half-open, so the chord runs from first to last[-1].
      const float q = first[i].distanceToLineSegment2(*first, last[-1]);
      if (q > largest) {
        largest = q;
        taken = first + i;
      }
    }
    if (!taken) continue;
    // Indices are offsets from base_; Simplify passes begin_ as the base so they count from the
    // span start.
    selected->insert(static_cast<uint64_t>(taken - base_));
    work.emplace_back(taken, last);
    // Both halves include the taken point, as the end of one and the start of the other.
    work.emplace_back(first, taken + 1);
  }
}

Polyline2D PolylineSpan2D::Simplify(float maxError, int step) const {
  if (size() < 3) return Polyline2D(begin_, end_);
  // The set keeps indices sorted and unique, so kept points come out in line order.
  std::set<uint64_t> selected = {0, size() - 1};
  PolylineSpan2D(begin_, begin_, end_).SelectVertices(maxError * maxError, step, &selected);
  std::vector<Point2D> kept;
  kept.reserve(selected.size());
  for (uint64_t i : selected) kept.push_back(begin_[i]);
  return Polyline2D(std::move(kept));
}

std::string PolylineSpan2D::StringValue() const {
  if (empty()) return "[] {}";
  std::string text = platform::StringPrintf("[%td, %td) { ", begin_ - base_, end_ - base_);
  for (const Point2D* p = begin_; p < end_; ++p) {
    text += platform::StringPrintf("{%d, %d} ", p->x, p->y);
  }
  return text + "}";
}

Polyline2D& Polyline2D::operator=(const Polyline2D& other) {
  if (this != &other) {
    points_ = other.points_;
    Rebase();
  }
  return *this;
}

Polyline2D& Polyline2D::operator=(Polyline2D&& other) noexcept {
  if (this != &other) {
    points_ = std::move(other.points_);
    Rebase();
    // The moved-from object is rebased too, so its pointers follow its own vector and not the
    // storage now owned here.
    other.Rebase();
  }
  return *this;
}

void Polyline2D::Rebase() {
  base_ = begin_ = points_.data();
  end_ = points_.data() + points_.size();
  // The caches describe the old points, so they are cleared.
  ResetCaches();
}

}  // namespace krvcore::model

/*
 * Keeps every input point in a vector, linked as a doubly linked list, with removable points
 * ordered by weight in active_ and foldable spans ordered by segment length in collapsable_.
 * Simplifying removes the lightest active point or folds the shortest empty span, records each
 * step in history_, and reweighs the neighbours. Restoring pops history_ while the step's weight
 * exceeds the new threshold, then reweighs the points it touched. Fixed points, and points while
 * they start a span, never enter active_. Collect follows the links from index 0 for the
 * simplified line, or walks the whole vector for the original.
 */
#include "vector/polyline_simplifier.h"

#include <algorithm>
#include <cmath>

namespace krvcore::vector {

PolylineSimplifier::PolylineSimplifier(const model::PolylineSpan2D& points,
                                       const std::set<int>& fixed,
                                       const std::map<int, uint32_t>& spans) {
  const int32_t n = static_cast<int32_t>(points.size());
  points_.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // kListedFixed marks only the indices the caller named, so the result can report them; the two
    // ends get kFixed below without it.
    const uint32_t flags = fixed.count(i) ? (kPresent | kFixed | kListedFixed) : kPresent;
    // Neighbours start linked by index, so the first point's previous is -1 and the last point's
    // next is n until it is reset to -1 below.
    points_.push_back({i - 1, i, i + 1, flags, 0, 0, points[static_cast<size_t>(i)].x,
                       points[static_cast<size_t>(i)].y});
  }
  if (n > 0) {
    points_.front().flags |= kFixed;
    points_.back().flags |= kFixed;
    points_.back().next = -1;
  }
  bool accepted = false;
  uint32_t lastValue = 0;
  for (const auto& [index, value] : spans) {
    PointData* p = PointAt(index);
    // Entries outside the line, or repeating the last accepted value, are skipped; e.g. {0:1, 4:2,
    // 5:1, 6:1, 42:9} on ten points accepts 0, 4 and 5.
    if (!p || (accepted && value == lastValue)) continue;
    accepted = true;
    lastValue = value;
    p->flags |= kSpanStart;
    p->spanValue = value;
    span_starts_.insert(index);
  }
  for (PointData& p : points_) {
    // Each point goes into one class only: fixed wins over span start, and only the rest become
    // removable.
    if (p.Has(kFixed)) {
      ++fixed_count_;
    } else if (p.Has(kSpanStart)) {
      ++span_start_count_;
      // A span start whose next point also starts a span covers one segment and may fold, weighed
      // by that segment's squared length.
      if (IsEmptySpan(p)) InsertIntoCollapsable(&p, CalculateDistanceSquared(p, points_[p.next]));
    } else {
      InsertIntoActive(&p, CalculatePointWeight(p));
    }
  }
}

PolylineSimplifier::PointData* PolylineSimplifier::PointAt(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < points_.size()
             ? &points_[static_cast<size_t>(index)]
             : nullptr;
}

double PolylineSimplifier::CalculateDistanceSquared(const PointData& a,
                                                    const PointData& b) const {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return dx * dx + dy * dy;
}

// The weight is twice the triangle area, the cross product of the incoming edge and the chord;
// e.g. (0,0), (10,5), (20,0) gives |10*0 - 5*20| = 100.
double PolylineSimplifier::CalculatePointWeight(const PointData& p) {
  const PointData* a = PointAt(p.previous);
  const PointData* b = PointAt(p.next);
  if (!a || !b) return 0;
  const double ux = static_cast<double>(p.x) - a->x, uy = static_cast<double>(p.y) - a->y;
  const double vx = static_cast<double>(b->x) - p.x, vy = static_cast<double>(b->y) - p.y;
  const double dot = ux * vx + uy * vy;
  // The sqrt is only paid for turns past a right angle, where the dot product is negative.
  if (dot < 0) {
    // A spike that turns back by more than about 143 degrees costs its length, not its
    // (possibly tiny) area.
    const double cosine = dot / std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    // The cosine is negative here, so the weight is positive; the test's spike at (100,0) weighs
    // about half of 10000.
    if (cosine < -0.8) return -0.5 * (ux * ux + uy * uy) * cosine;
  }
  return std::fabs(ux * (static_cast<double>(b->y) - a->y) -
                   uy * (static_cast<double>(b->x) - a->x));
}

bool PolylineSimplifier::IsEmptySpan(const PointData& p) {
  const PointData* next = PointAt(p.next);
  return p.Has(kSpanStart) && next && next->Has(kSpanStart);
}

void PolylineSimplifier::InsertIntoActive(PointData* p, double weight) {
  // The set is keyed by (weight, index), so the old entry must go before the weight changes or it
  // could never be erased.
  RemoveFromActive(p);
  p->weight = weight;
  p->flags |= kActive;
  active_.insert({weight, p->index});
}

void PolylineSimplifier::InsertIntoCollapsable(PointData* p, double weight) {
  RemoveFromCollapsable(p);
  p->weight = weight;
  p->flags |= kCollapsable;
  collapsable_.insert({weight, p->index});
}

void PolylineSimplifier::RemoveFromActive(PointData* p) {
  if (!p->Has(kActive)) return;
  active_.erase({p->weight, p->index});
  p->flags &= ~kActive;
}

void PolylineSimplifier::RemoveFromCollapsable(PointData* p) {
  if (!p->Has(kCollapsable)) return;
  collapsable_.erase({p->weight, p->index});
  p->flags &= ~kCollapsable;
}

PolylineSimplifier::PointData* PolylineSimplifier::PreviousSpanPoint(const PointData& p) {
  // span_starts_ keeps every accepted index, so entries that have lost their present or span-start
  // flag are skipped on the way back.
  for (auto it = span_starts_.lower_bound(p.index); it != span_starts_.begin();) {
    PointData& candidate = points_[static_cast<size_t>(*--it)];
    if (candidate.Has(kPresent) && candidate.Has(kSpanStart)) return &candidate;
  }
  return nullptr;
}

PolylineSimplifier::PointData* PolylineSimplifier::NextSpanPoint(const PointData& p) {
  for (auto it = span_starts_.upper_bound(p.index); it != span_starts_.end(); ++it) {
    PointData& candidate = points_[static_cast<size_t>(*it)];
    if (candidate.Has(kPresent) && candidate.Has(kSpanStart)) return &candidate;
  }
  return nullptr;
}

PolylineSimplifier::ActionData PolylineSimplifier::RemovePoint(PointData* p,
                                                               double spanThreshold) {
  // The recorded weight is what ComplicateToThreshold later compares with a lowered threshold.
  ActionData action{p->index, 0, 0, kRemoved, p->weight};
  p->flags &= ~kPresent;
  RemoveFromActive(p);
  // Points in active_ are never fixed and both ends are fixed, so both neighbours exist.
  PointData& previous = points_[static_cast<size_t>(p->previous)];
  PointData& next = points_[static_cast<size_t>(p->next)];
  previous.next = p->next;
  next.previous = p->previous;
  if (!previous.Has(kFixed)) {
    if (!previous.Has(kSpanStart)) {
      // Taking the maximum keeps every neighbour at or above the removed weight, so successive
      // removals never decrease in weight; e.g. removing 50 lifts a neighbour of 30 to 50.
      InsertIntoActive(&previous, std::max(p->weight, CalculatePointWeight(previous)));
    } else if (IsEmptySpan(previous)) {
      // Lengths below spanThreshold are raised to it, so such spans all fold in this pass and tie
      // by index.
      InsertIntoCollapsable(&previous,
                            std::max(spanThreshold, CalculateDistanceSquared(previous, next)));
      // Tells UndoRemovePoint to take previous out of collapsable_ rather than out of active_.
      action.flags |= kTouchedPreviousSpan;
    }
  }
  // Only previous's outgoing segment changed, so a span start at next needs no new weight.
  if (!next.Has(kFixed) && !next.Has(kSpanStart)) {
    InsertIntoActive(&next, std::max(p->weight, CalculatePointWeight(next)));
  }
  return action;
}

PolylineSimplifier::ActionData PolylineSimplifier::CollapseSpan(PointData* p, double weight) {
  // Only kFixed and kCollapsable are kept, which is what UndoCollapseSpan needs to restore the
  // count and the collapsable entry.
  ActionData action{p->index, p->flags & (kFixed | kCollapsable), p->spanValue, kCollapsed,
                    weight};
  // The earlier span start leaves collapsable_ because the folded span joins its own; it is not
  // re-added here.
  if (PointData* previous = PreviousSpanPoint(*p); previous && previous->Has(kCollapsable)) {
    RemoveFromCollapsable(previous);
    action.flags |= kTouchedPreviousSpan;
  }
  RemoveFromCollapsable(p);
  p->flags &= ~kSpanStart;
  // A fixed point stays a plain fixed vertex; any other becomes an ordinary removable point
  // weighing at least the fold's weight.
  if (!p->Has(kFixed)) {
    --span_start_count_;
    p->flags |= kPresent;
    InsertIntoActive(p, std::max(weight, CalculatePointWeight(*p)));
  }
  return action;
}

void PolylineSimplifier::UndoAction(const ActionData& action, std::set<int32_t>* touched) {
  if (action.kind == kRemoved) {
    UndoRemovePoint(action, touched);
  } else {
    UndoCollapseSpan(action);
  }
}

void PolylineSimplifier::UndoRemovePoint(const ActionData& action, std::set<int32_t>* touched) {
  PointData& p = points_[static_cast<size_t>(action.index)];
  // RemovePoint left p's own links as they were, and undoing newest first restores those very
  // neighbours.
  PointData& previous = points_[static_cast<size_t>(p.previous)];
  PointData& next = points_[static_cast<size_t>(p.next)];
  previous.next = p.index;
  next.previous = p.index;
  // Neighbours are only taken out and marked touched, so that ComplicateToThreshold reweighs each
  // once, against the final links.
  const auto release = [&](PointData& neighbour) {
    if (neighbour.Has(kPresent) && !neighbour.Has(kFixed) && !neighbour.Has(kSpanStart)) {
      RemoveFromActive(&neighbour);
      touched->insert(neighbour.index);
    }
  };
  if (action.flags & kTouchedPreviousSpan) {
    RemoveFromCollapsable(&previous);
  } else {
    release(previous);
  }
  release(next);
  touched->insert(p.index);
}

void PolylineSimplifier::UndoCollapseSpan(const ActionData& action) {
  PointData& p = points_[static_cast<size_t>(action.index)];
  p.flags |= kSpanStart;
  p.spanValue = action.spanValue;
  if (!(action.flags & kFixed)) {
    ++span_start_count_;
    RemoveFromActive(&p);
  }
  if (action.flags & kCollapsable) {
    // The flag means p was foldable before it folded, so it regains that entry with its current
    // segment length.
    InsertIntoCollapsable(&p, CalculateDistanceSquared(p, points_[static_cast<size_t>(p.next)]));
  }
  if (action.flags & kTouchedPreviousSpan) {
    if (PointData* previous = PreviousSpanPoint(p)) {
      InsertIntoCollapsable(
          previous, CalculateDistanceSquared(*previous, points_[static_cast<size_t>(previous->next)]));
    }
  }
}

void PolylineSimplifier::SimplifyToThreshold(double pointThreshold, double spanThreshold) {
  // A fold before any removal is recorded at the point threshold, so it is undone once the
  // threshold drops below it.
  double weight = pointThreshold;
  for (;;) {
    // Removal runs first; a fold follows only when no active weight is left within the threshold,
    // and the loop repeats because folding adds a point to active_.
    while (!active_.empty() && active_.begin()->first <= pointThreshold) {
      weight = active_.begin()->first;
      history_.push_back(RemovePoint(&points_[static_cast<size_t>(active_.begin()->second)],
                                     spanThreshold));
    }
    if (collapsable_.empty() || !(collapsable_.begin()->first <= spanThreshold)) return;
    PointData& q = points_[static_cast<size_t>(collapsable_.begin()->second)];
    PointData* previous = PreviousSpanPoint(q);
    history_.push_back(CollapseSpan(&q, weight));
    // Spans of one value on both sides of the folded span now run together.
    if (!previous) continue;
    // Example from the tests: span values 1, 2, 1 starting at 0, 4 and 5; folding 4 leaves 0 and 5
    // both at 1, so 5 folds too, at the same weight.
    while (PointData* next = NextSpanPoint(*previous)) {
      if (next->spanValue != previous->spanValue) break;
      history_.push_back(CollapseSpan(next, weight));
    }
  }
}

void PolylineSimplifier::ComplicateToThreshold(double pointThreshold) {
  std::set<int32_t> touched;
  // Undoes newest first while the weight exceeds the threshold; an action at exactly the threshold
  // stays.
  while (!history_.empty() && history_.back().weight > pointThreshold) {
    UndoAction(history_.back(), &touched);
    history_.pop_back();
  }
  for (int32_t index : touched) {
    PointData& p = points_[static_cast<size_t>(index)];
    // A touched point that starts a span again stays out of active_.
    if (p.Has(kSpanStart)) continue;
    p.flags |= kPresent;
    InsertIntoActive(&p, CalculatePointWeight(p));
  }
}

void PolylineSimplifier::SetThresholds(double pointThreshold, double spanThreshold) {
  // Equal point thresholds change nothing, though spanThreshold is still stored.
  if (pointThreshold > point_threshold_) {
    SimplifyToThreshold(pointThreshold, spanThreshold);
  } else if (pointThreshold < point_threshold_) {
    ComplicateToThreshold(pointThreshold);
  }
  point_threshold_ = pointThreshold;
  span_threshold_ = spanThreshold;
}

void PolylineSimplifier::SetMaximumThresholdWithMaximumNVertices(unsigned n) {
  // Fixed points count against the budget, so with n at or below their number nothing changes.
  if (fixed_count_ >= n) return;
  if (!history_.empty() && active_.size() <= n) {
    // Start again from the whole line, so that the answer is the one a new simplifier gives.
    ComplicateToThreshold(-1);
    point_threshold_ = -1;
  }
  // Each round raises the threshold to the lightest active weight, so at least that point goes;
  // e.g. with weights 5, 9, 12 and n = 1 the first round uses 5.
  while (active_.size() > n) {
    point_threshold_ = active_.begin()->first;
    SimplifyToThreshold(point_threshold_, span_threshold_);
  }
}

SimplifyResult PolylineSimplifier::Collect(bool all) const {
  SimplifyResult result;
  std::vector<model::Point2D> line;
  line.reserve(fixed_count_ + span_start_count_ + active_.size());
  const auto add = [&](const PointData& p) {
    const int position = static_cast<int>(line.size());
    // Positions index the output line; e.g. fixed inputs 3 and 7 of ten collinear points
    // simplified to four are reported as 1 and 2.
    if (p.Has(kListedFixed)) result.fixed.insert(position);
    if (p.Has(kSpanStart)) result.spans[position] = p.spanValue;
    line.push_back({p.x, p.y});
  };
  if (all) {
    for (const PointData& p : points_) add(p);
  } else if (!points_.empty()) {
    // Index 0 is fixed and so always present, and the walk ends at the last point's next of -1.
    for (int32_t i = 0; i >= 0; i = points_[static_cast<size_t>(i)].next) {
      add(points_[static_cast<size_t>(i)]);
    }
  }
  result.polyline = model::Polyline2D(std::move(line));
  return result;
}

SimplifyResult PolylineSimplifier::GetSimplified() const { return Collect(false); }
SimplifyResult PolylineSimplifier::GetUnsimplified() const { return Collect(true); }

}  // namespace krvcore::vector

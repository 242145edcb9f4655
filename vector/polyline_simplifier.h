#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "model/polyline_span_2d.h"

namespace krvcore::vector {

// The simplified line with the positions (in the result) of the points the caller fixed and
// the span value of every span start.
struct SimplifyResult {
  model::Polyline2D polyline;
  std::set<int> fixed;
  std::map<int, uint32_t> spans;
};

// Thins a polyline by repeatedly removing the point whose removal changes the line least (the
// smallest triangle with its neighbours; spikes by their length), and gives points back exactly
// when the threshold falls again, by undoing its history. A line may be divided into spans
// (runs of one style); a span that shrank to one short segment folds into the span before it.
class PolylineSimplifier {
 public:
  // points: the line; fixed: indices never removed; spans: point index -> value of the span
  // starting there (an entry repeating the value before it starts nothing).
  PolylineSimplifier(const model::PolylineSpan2D& points, const std::set<int>& fixed,
                     const std::map<int, uint32_t>& spans);

  // Simplifies to a higher point threshold or restores to a lower one; both are then stored.
  void SetThresholds(double pointThreshold, double spanThreshold);
  // Simplifies until at most n removable points remain.
  void SetMaximumThresholdWithMaximumNVertices(unsigned n);

  SimplifyResult GetSimplified() const;
  SimplifyResult GetUnsimplified() const;

  double point_threshold() const { return point_threshold_; }
  double span_threshold() const { return span_threshold_; }
  size_t active_count() const { return active_.size(); }

 private:
  enum : uint32_t {
    kPresent = 0x01,
    kFixed = 0x02,
    kListedFixed = 0x04,
    kSpanStart = 0x08,
    kTouchedPreviousSpan = 0x10,  // action flag
    kActive = 0x20,
    kCollapsable = 0x40,
  };
  struct PointData {
    int32_t previous;
    int32_t index;
    int32_t next;
    uint32_t flags;
    uint32_t spanValue;
    double weight;
    int32_t x, y;
    bool Has(uint32_t bit) const { return (flags & bit) != 0; }
  };
  struct ActionData {
    int32_t index;
    uint32_t flags;
    uint32_t spanValue;
    uint8_t kind;  // kRemoved or kCollapsed
    double weight;
  };
  static constexpr uint8_t kRemoved = 0;
  static constexpr uint8_t kCollapsed = 1;
  // Weight, then index, ascending.
  using WeightSet = std::set<std::pair<double, int32_t>>;

  PointData* PointAt(int32_t index);
  double CalculateDistanceSquared(const PointData& a, const PointData& b) const;
  double CalculatePointWeight(const PointData& p);
  bool IsEmptySpan(const PointData& p);
  void InsertIntoActive(PointData* p, double weight);
  void InsertIntoCollapsable(PointData* p, double weight);
  void RemoveFromActive(PointData* p);
  void RemoveFromCollapsable(PointData* p);
  PointData* PreviousSpanPoint(const PointData& p);
  PointData* NextSpanPoint(const PointData& p);
  ActionData RemovePoint(PointData* p, double spanThreshold);
  ActionData CollapseSpan(PointData* p, double weight);
  void UndoAction(const ActionData& action, std::set<int32_t>* touched);
  void UndoRemovePoint(const ActionData& action, std::set<int32_t>* touched);
  void UndoCollapseSpan(const ActionData& action);
  void SimplifyToThreshold(double pointThreshold, double spanThreshold);
  void ComplicateToThreshold(double pointThreshold);
  SimplifyResult Collect(bool all) const;

  std::vector<PointData> points_;
  WeightSet active_;
  std::vector<ActionData> history_;
  std::set<int32_t> span_starts_;
  WeightSet collapsable_;
  double point_threshold_ = -1;
  double span_threshold_ = -1;
  uint32_t fixed_count_ = 0;
  uint32_t span_start_count_ = 0;
};

}  // namespace krvcore::vector

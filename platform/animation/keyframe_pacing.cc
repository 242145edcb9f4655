#include "platform/animation/keyframe_pacing.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace keyframe_pacing_detail {

// Samples per segment for the spline's arc length: enough that a swing of a transform through
// three values reads within a fraction of a point of its true length.
constexpr int kSamplesPerSegment = 48;

bool Flatten(const Value& value, std::vector<double>& out) {
  if (value.isNumber()) {
    out.push_back(value.doubleValue());
    return true;
  }
  const Value::Array* array = value.asArray();
  if (!array) return false;
  for (const Value& element : *array) {
    if (!Flatten(element, out)) return false;
  }
  return true;
}

// The value of `shape`'s form holding the coordinates from `next` on.
Value Unflatten(const Value& shape, const std::vector<double>& point, size_t& next) {
  if (shape.isNumber()) return Value(point[next++]);
  Value::Array out;
  for (const Value& element : *shape.asArray()) out.push_back(Unflatten(element, point, next));
  return Value(std::move(out));
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (b[i] - a[i]) * (b[i] - a[i]);
  return std::sqrt(sum);
}

}  // namespace keyframe_pacing_detail

PacedKeyframePath::PacedKeyframePath(const std::vector<Value>& values, bool cubic)
    : values_(values), cubic_(cubic) {
  namespace d = keyframe_pacing_detail;
  for (const Value& value : values) {
    std::vector<double> point;
    if (!d::Flatten(value, point) || (!points_.empty() && point.size() != points_[0].size())) {
      points_.clear();
      return;
    }
    points_.push_back(std::move(point));
  }
  if (points_.size() < 2) return;
  const int steps = cubic_ ? d::kSamplesPerSegment : 1;
  samples_.push_back({0, 0, 0});
  std::vector<double> previous = points_[0];
  for (size_t segment = 0; segment + 1 < points_.size(); ++segment) {
    for (int k = 1; k <= steps; ++k) {
      const double u = static_cast<double>(k) / steps;
      std::vector<double> point = pointAt(segment, u);
      length_ += d::Distance(previous, point);
      samples_.push_back({segment, u, length_});
      previous = std::move(point);
    }
  }
}

std::vector<double> PacedKeyframePath::pointAt(size_t segment, double u) const {
  const std::vector<double>& p0 = points_[segment];
  const std::vector<double>& p1 = points_[segment + 1];
  std::vector<double> out(p0.size());
  if (!cubic_) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = p0[i] + (p1[i] - p0[i]) * u;
    return out;
  }
  // Catmull-Rom tangents; an end repeats its point, so the path leaves and reaches it along the
  // chord to its neighbour.
  const std::vector<double>& before = points_[segment == 0 ? 0 : segment - 1];
  const std::vector<double>& after = points_[std::min(segment + 2, points_.size() - 1)];
  const double u2 = u * u, u3 = u2 * u;
  const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u;
  const double h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
  for (size_t i = 0; i < out.size(); ++i) {
    const double m0 = (p1[i] - before[i]) / 2, m1 = (after[i] - p0[i]) / 2;
    out[i] = h00 * p0[i] + h10 * m0 + h01 * p1[i] + h11 * m1;
  }
  return out;
}

Value PacedKeyframePath::valueAt(double fraction) const {
  fraction = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
  if (values_.empty()) return Value();
  if (points_.size() < 2 || !(length_ > 0)) {
    // No length to pace by: even steps through the values.
    const size_t count = values_.size();
    return values_[std::min(count - 1, static_cast<size_t>(fraction * static_cast<double>(count)))];
  }
  const double target = fraction * length_;
  auto it = std::lower_bound(samples_.begin(), samples_.end(), target,
                             [](const Sample& s, double length) { return s.length < length; });
  if (it == samples_.begin()) return values_.front();
  if (it == samples_.end()) return values_.back();
  const Sample& hi = *it;
  const Sample& lo = *(it - 1);
  const double span = hi.length - lo.length;
  const double t = span > 0 ? (target - lo.length) / span : 1.0;
  // The sample before may end the previous segment (u = 1): it starts this one at u = 0.
  const double from = lo.segment == hi.segment ? lo.u : 0.0;
  size_t next = 0;
  return keyframe_pacing_detail::Unflatten(values_[0], pointAt(hi.segment, from + (hi.u - from) * t),
                                           next);
}

}  // namespace platform

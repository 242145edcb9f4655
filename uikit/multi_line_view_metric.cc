/*
 * Builds spacing metrics for multi-line views: each factory pairs its argument with its kind's
 * type code through one shared helper, and description formats a metric as text.
 */
#include "uikit/multi_line_view_metric.h"

#include <cstdio>

namespace {

std::shared_ptr<KRVx_ZOVMultiLineViewMetric> MakeMultiLineMetric(int32_t type, double value) {
  return std::make_shared<KRVx_ZOVMultiLineViewMetric>(type, value);
}

}  // namespace

std::shared_ptr<KRVx_ZOVMultiLineViewMetric>
KRVx_ZOVMultiLineViewMetric::metricWithMinimumDimension(double width) {
  return MakeMultiLineMetric(1, width);
}

std::shared_ptr<KRVx_ZOVMultiLineViewMetric> KRVx_ZOVMultiLineViewMetric::metricWithSpace(
    double width) {
  return MakeMultiLineMetric(2, width);
}

std::shared_ptr<KRVx_ZOVMultiLineViewMetric>
KRVx_ZOVMultiLineViewMetric::metricWithFlexibleMinimumSpace(double width) {
  return MakeMultiLineMetric(3, width);
}

std::shared_ptr<KRVx_ZOVMultiLineViewMetric>
KRVx_ZOVMultiLineViewMetric::metricWithFlexibleEdges() {
  // Flexible edges take no argument, so their value is 0.
  return MakeMultiLineMetric(4, 0);
}

std::shared_ptr<KRVx_ZOVMultiLineViewMetric>
KRVx_ZOVMultiLineViewMetric::metricWithVerticalAlignment(uint32_t alignment) {
  // The alignment code is stored as the metric's double value.
  return MakeMultiLineMetric(5, alignment);
}

std::string KRVx_ZOVMultiLineViewMetric::description() const {
  // snprintf cuts anything past 159 characters; %p prints this object's address, so only the text
  // around it is the same from run to run.
  char text[160];
  std::snprintf(text, sizeof text,
                "{<KRVx_ZOVMultiLineViewMetric: %p> {metric:%d}, {value:%f}}",
                static_cast<const void*>(this), type_, value_);
  return text;
}

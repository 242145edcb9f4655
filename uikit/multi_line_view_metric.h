#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A spacing element of a multi-line view's description. Inside a line: 1 the next view's
// minimum width (reserved for it while earlier views are measured), 2 a fixed space, 3 a
// flexible space taking an equal share of the spare width, 4 a flexible edge widening the
// views on either side by a share, 5 the next view's vertical alignment (1 on the text
// baseline). Between lines: 1 the next line's minimum height, 2 vertical space.
class KRVx_ZOVMultiLineViewMetric {
 public:
  static std::shared_ptr<KRVx_ZOVMultiLineViewMetric> metricWithMinimumDimension(double width);
  static std::shared_ptr<KRVx_ZOVMultiLineViewMetric> metricWithSpace(double width);
  static std::shared_ptr<KRVx_ZOVMultiLineViewMetric> metricWithFlexibleMinimumSpace(double width);
  static std::shared_ptr<KRVx_ZOVMultiLineViewMetric> metricWithFlexibleSpace() {
    return metricWithFlexibleMinimumSpace(0);
  }
  static std::shared_ptr<KRVx_ZOVMultiLineViewMetric> metricWithFlexibleEdges();
  static std::shared_ptr<KRVx_ZOVMultiLineViewMetric> metricWithVerticalAlignment(
      uint32_t alignment);

  KRVx_ZOVMultiLineViewMetric(int32_t type, double value) : type_(type), value_(value) {}

  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  double value() const { return value_; }
  void setValue(double value) { value_ = value; }
  std::string description() const;

 private:
  int32_t type_ = 0;
  double value_ = 0;
};

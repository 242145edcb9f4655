#pragma once

// Readable values in test failure messages for the geometry value types.

#include <doctest/doctest.h>

#include <string>

#include "model/point_2d.h"
#include "model/rectangle_2d.h"

namespace doctest {

template <>
struct StringMaker<krvcore::model::Point2D> {
  static String convert(const krvcore::model::Point2D& p) { return p.StringValue().c_str(); }
};

template <>
struct StringMaker<krvcore::model::Rectangle2D> {
  static String convert(const krvcore::model::Rectangle2D& r) {
    return (r.low().StringValue() + "-" + r.high().StringValue()).c_str();
  }
};

}  // namespace doctest

#pragma once

#include <cstdint>
#include <vector>

#include "model/rectangle_2d.h"

// Engine utilities on world points and rectangles.
namespace krvcore::utils::krvutils {

// h = h x 31 + point hash over the points in order, wrapping in 64 bits.
uint64_t Hash(const std::vector<model::Point2D>& points);

// (x cos a - y sin a, y cos a + x sin a), truncated toward zero.
model::Point2D Point2DRotate(model::Point2D p, double angle);

// The four corners rotated about center, in the order (high x, high y), (high x, low y),
// (low x, low y), (low x, high y). The ground overlay's hit test and accessibility frame use it.
std::vector<model::Point2D> Rectangle2DRotate(const model::Rectangle2D& rectangle,
                                              model::Point2D center, double angle);

}  // namespace krvcore::utils::krvutils

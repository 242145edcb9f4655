#pragma once

#include "vector/labelable_feature.h"

namespace krvcore {
namespace vector {

// The labeller's order of label candidates, a strict weak order: features with properties before
// those without, required ones first (those that clobber before those that do not, then those
// with a mandatory secondary label), then by falling rank, z plane, z grade and order inside the
// grade, and last by falling address. Tiles keep their features sorted by it, so the labeller
// can merge their lists.
bool CompareByLabelingOrder(const LabelableFeature& a, const LabelableFeature& b);

}  // namespace vector
}  // namespace krvcore

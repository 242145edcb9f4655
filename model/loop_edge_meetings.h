#pragma once

#include <cstdint>

#include "model/point_2d.h"

namespace krvcore::model {

// Counts the pairs of edges of a closed loop that meet (cross, touch or overlap), edges that
// follow each other on the loop excepted, and stops as soon as the count passes `limit` or the
// pairs examined pass `pairBudget`. This is what the tessellator pays for a loop: each meeting
// becomes a vertex it adds. Answers the count, or a value above `limit` when either bound was
// passed, so a loop with more meetings than a caller accepts costs it no more than the budget.
int64_t CountLoopEdgeMeetings(const Point2D* vertices, int count, int64_t limit,
                              int64_t pairBudget);

}  // namespace krvcore::model

#pragma once

#include "model/vector2f.h"

namespace krvcore::math {

// Where the infinite line through p1 and p2 meets the segment q1-q2 (or the line through q1 and
// q2 when segmentAsLine is set). The meeting point goes to out when out is given. For parallel
// lines the answer is q1 (or q2) when it lies on line p. Single precision throughout.
bool LineAndSegmentIntersect(Vector2f p1, Vector2f p2, Vector2f q1, Vector2f q2, Vector2f* out,
                             bool segmentAsLine);

// Whether segment a1-a2 meets segment b1-b2. parallelNeverIntersect rejects parallel and
// collinear pairs; excludeEndpoints makes a touch at an end point no meeting. The contour
// ray-crossing count passes both flags.
bool SegmentsIntersect(Vector2f a1, Vector2f a2, Vector2f b1, Vector2f b2,
                       bool parallelNeverIntersect, bool excludeEndpoints);

}  // namespace krvcore::math

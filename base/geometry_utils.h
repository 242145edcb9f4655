#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"

// The null rectangle: the answer for "no rectangle at all" (the bounds of nothing), as opposed
// to an empty rectangle somewhere. Its origin is (+infinity, +infinity) and its size zero, so
// no finite point or rectangle can equal it; KRVRectIsNull recognises it by its origin.
platform::Rect KRVNullRect();
bool KRVRectIsNull(const platform::Rect& rect);

// The centre of a rectangle (mid x, mid y).
platform::Point KRVRectCenter(const platform::Rect& rect);

// Content gravities, with the texts the layers carry.
inline constexpr char kKRVContentsGravityCenter[] = "center";
inline constexpr char kKRVContentsGravityLeft[] = "left";
inline constexpr char kKRVContentsGravityRight[] = "right";
inline constexpr char kKRVContentsGravityTop[] = "top";
inline constexpr char kKRVContentsGravityBottom[] = "bottom";
inline constexpr char kKRVContentsGravityTopLeft[] = "topLeft";
inline constexpr char kKRVContentsGravityTopRight[] = "topRight";
inline constexpr char kKRVContentsGravityBottomLeft[] = "bottomLeft";
inline constexpr char kKRVContentsGravityBottomRight[] = "bottomRight";

// The gravity at which two frames share an anchor point: the first of centre, left, right, top,
// bottom, top left, top right, bottom left and bottom right where both frames' anchors lie less
// than 0.0001 apart in x and in y. Top is the smaller y. None when no anchor agrees.
std::optional<std::string> KRVInferContentsGravityFromFrames(const platform::Rect& a,
                                                             const platform::Rect& b);

namespace krvcore::utils::krvutils {

// The smallest rectangle holding every point; the null rectangle for no points.
platform::Rect BoundingBoxForPoints(const std::vector<platform::Point>& points);

}  // namespace krvcore::utils::krvutils

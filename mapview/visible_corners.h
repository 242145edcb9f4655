#pragma once

#include "platform/location/location.h"

// The ground coordinates under the four corners of the padded view. The bottom edge is the one
// nearest the camera; a corner that shows sky holds the location framework's invalid coordinate.
struct KRVVisibleCorners {
  platform::LocationCoordinate2D bottomLeft;
  platform::LocationCoordinate2D bottomRight;
  platform::LocationCoordinate2D topLeft;
  platform::LocationCoordinate2D topRight;

  bool operator==(const KRVVisibleCorners&) const = default;
};

#pragma once

#include "base/reffed_ptr.h"
#include "mapview/visible_corners.h"
#include "platform/graphics/geometry.h"
#include "platform/location/location_coordinate.h"
#include "vector/camera.h"

// The relation between screen points and coordinates for one camera. The map view hands it a
// camera of its own (a copy sized like the view) and its padding; the projection never changes
// afterwards, so it can be kept and asked after the map has moved or gone. Points are in the
// view's coordinate space, origin at the top-left corner.
class KRVProjection {
 public:
  using Coordinate = platform::LocationCoordinate2D;

  KRVProjection(const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera,
                const platform::EdgeInsets& padding);

  // Where the coordinate shows; a coordinate behind the camera still gets its projected point.
  // Counts a usage event.
  platform::Point pointForCoordinate(Coordinate coordinate) const;
  // The ground coordinate under the point, or the location framework's invalid coordinate where
  // the point shows sky. Counts a usage event.
  Coordinate coordinateForPoint(platform::Point point) const;
  // How many points the distance covers at the camera target's scale (tilt ignored), for a
  // distance measured at the coordinate's latitude.
  double pointsForMeters(double meters, Coordinate coordinate) const;
  // Whether a valid coordinate shows in front of the camera within the whole view: the left and
  // top edges are inside, the right and bottom edges outside. The padding does not count.
  bool containsCoordinate(Coordinate coordinate) const;
  // The ground under the corners of the padded view.
  KRVVisibleCorners visibleRegion() const;

  const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera() const { return camera_; }
  const platform::EdgeInsets& padding() const { return padding_; }

 private:
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  platform::EdgeInsets padding_;
};

// The two conversions for code that holds a map camera; neither counts a usage event.
platform::Point KRVPointForCoordinate(platform::LocationCoordinate2D coordinate,
                                      const krvcore::vector::Camera& camera);
platform::LocationCoordinate2D KRVCoordinateForPoint(platform::Point point,
                                                     const krvcore::vector::Camera& camera);

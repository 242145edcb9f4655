#pragma once

#include <memory>

#include "mapview/visible_corners.h"
#include "model/geometry_path.h"
#include "model/wrapped_rectangle_2d.h"
#include "platform/location/location.h"

// How far short of 180 the east edge of a box around the whole globe stops, in degrees.
inline constexpr double kKRVCoordinateBoundsEpsilon = 0.000001;

// A latitude-longitude box. The longitude range runs eastward from the south-west longitude to
// the north-east longitude, so a west edge east of the east edge means the box crosses the
// antimeridian. Every growing step picks, of the two ways round the globe, the one that keeps
// the box narrow. The public growing operations leave the receiver alone and answer a new box
// (or the receiver itself when nothing changes), so boxes are shared freely.
class KRVCoordinateBounds : public std::enable_shared_from_this<KRVCoordinateBounds> {
 public:
  using Coordinate = platform::LocationCoordinate2D;

  // The empty box: both corners are the location framework's invalid coordinate.
  KRVCoordinateBounds();
  // The corners exactly as given, so a caller can build any box.
  KRVCoordinateBounds(Coordinate southWest, Coordinate northEast);
  // Every vertex of the path, each step between neighbours taken the short way round; an empty
  // path gives the empty box.
  explicit KRVCoordinateBounds(const KRVGeometryPath& path);
  // The ground seen in a projection's visible region, across the antimeridian where it is.
  explicit KRVCoordinateBounds(const KRVVisibleCorners& region);
  // The box of the two coordinates, the short way round; empty when either is invalid.
  static std::shared_ptr<KRVCoordinateBounds> initWithCoordinate(Coordinate a, Coordinate b);

  Coordinate southWest() const { return southWest_; }
  Coordinate northEast() const { return northEast_; }
  void setSouthWest(Coordinate southWest) { southWest_ = southWest; }
  void setNorthEast(Coordinate northEast) { northEast_ = northEast; }

  // Both corners are valid coordinates.
  bool isValid() const;
  // The invalid coordinate for an invalid box.
  Coordinate center() const;
  // Edges included; nothing is in an invalid box.
  bool containsCoordinate(Coordinate coordinate) const;
  // Touching boxes intersect; an invalid box intersects nothing.
  bool intersectsBounds(const KRVCoordinateBounds& other) const;
  // Exact corner comparison; all invalid boxes are equal.
  bool isEqual(const KRVCoordinateBounds& other) const;
  bool operator==(const KRVCoordinateBounds& other) const { return isEqual(other); }

  // The receiver itself for an invalid coordinate.
  std::shared_ptr<KRVCoordinateBounds> includingCoordinate(Coordinate coordinate) const;
  // The union when both are valid; otherwise whichever of the two is valid (the receiver when
  // neither is, or when there is no other box).
  std::shared_ptr<KRVCoordinateBounds> includingBounds(
      const std::shared_ptr<KRVCoordinateBounds>& other) const;
  std::shared_ptr<KRVCoordinateBounds> includingPath(const KRVGeometryPath& path) const;
  // Latitudes limited to +-85; the receiver itself when they already are (or it is invalid).
  std::shared_ptr<KRVCoordinateBounds> clampLatitudeCopy() const;

  // The box on the world plane, split where it crosses the world's edge; an empty rectangle for
  // an invalid box.
  krvcore::model::WrappedRectangle2D rectangle() const;

  // Growing in place, for the builders above and for the map view's own boxes.
  void updateIncludingCoordinate(Coordinate a, Coordinate b);
  void updateIncludingBoundsSouthWest(Coordinate southWest, Coordinate northEast);

 private:
  std::shared_ptr<KRVCoordinateBounds> self() const;
  std::shared_ptr<KRVCoordinateBounds> mutableCopy() const;
  void updateIncludingPath(const KRVGeometryPath& path);

  Coordinate southWest_;
  Coordinate northEast_;
};

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/compact_polyline.h"
#include "model/coordinate.h"
#include "model/point_2d.h"
#include "model/polyline_span_2d.h"
#include "model/rectangle_2d.h"
#include "model/region_2d.h"
#include "model/tile_coords.h"
#include "model/vector2f.h"
#include "platform/foundation/value.h"

class KRVx_PBArray;
class KRVx_PXHDCompactPolylineProto;
class KRVx_TVRRDCompactPolyline;

// The interface-layer polyline: an immutable run of world points with the measures that line
// drawing, line labels, tap tests and overlays ask of it. Polylines are held by shared_ptr.
//
// Polylines made on tile queues are read at once by the labelling worker and the main thread, so
// the length, bounds and distance maps are each filled exactly once under a std::once_flag;
// readers after that see the finished values without locking.
class KRVPolyline2D : public std::enable_shared_from_this<KRVPolyline2D> {
 public:
  using Point2D = krvcore::model::Point2D;
  using Rectangle2D = krvcore::model::Rectangle2D;
  using Ptr = std::shared_ptr<KRVPolyline2D>;

  // The empty polyline.
  KRVPolyline2D() = default;
  // Takes the vertices over; the caller's vector is left empty.
  explicit KRVPolyline2D(std::vector<Point2D>&& vertices);
  // A copy shares nothing: the vertices are copied and the caches start empty.
  KRVPolyline2D(const KRVPolyline2D& other)
      : std::enable_shared_from_this<KRVPolyline2D>(), vertices_(other.vertices_) {}
  KRVPolyline2D& operator=(const KRVPolyline2D&) = delete;

  static Ptr polylineWithPoint(Point2D p, Point2D q);
  // Low corner, (high x, low y), high corner, (low x, high y), low corner again.
  static Ptr polylineWithRectangle2D(const Rectangle2D& rectangle);
  // The region's vertices in order and vertex 0 again, so the loop is closed.
  static Ptr polylineWithRegion2D(const krvcore::model::Region2D& region);
  // The vertices [start, end), the range clamped to the polyline; null for a null polyline.
  static Ptr polylineWithPolyline(const Ptr& polyline, uint64_t start, uint64_t end);
  // Components truncated toward zero (saturating) to 32 bits.
  static Ptr polylineWithVectors(const std::vector<krvcore::math::Vector2f>& vectors);
  // Tile units scaled onto the tile's world bounds; a null tile maps everything to (0, 0).
  static Ptr polylineWithVectors(const std::vector<krvcore::math::Vector2f>& vectors,
                                 const krvcore::model::TileCoords* tileCoords);
  // World points kept apart: no two consecutive vertices coincide.
  static Ptr polylineWithCoordinates(const std::vector<KRVCoordinate>& coordinates);
  // The compact polyline arrays (differences in 10^-7 degrees); null when the latitude array is
  // empty or the two differ in length.
  static Ptr polylineWithLatE7DiffArray(const std::vector<int32_t>& latitudeE7Diffs,
                                        const std::vector<int32_t>& longitudeE7Diffs);
  // Tile vertex data split before each break (cumulative, non-decreasing vertex indices): n
  // breaks give n + 1 polylines, some possibly empty. The tile pipeline owns the vertex decoders,
  // so it hands over its decoder as the source of world points (false when none is left).
  static std::vector<Ptr> unpacked2DWithVertexData(
      const std::function<bool(Point2D*)>& nextWorldPoint,
      const std::vector<int32_t>& vertexBreaks);

  uint64_t numberOfVertices() const { return vertices_.size(); }
  const std::vector<Point2D>& vertices() const { return vertices_; }
  // (0, 0) past the end.
  Point2D vertexAtIndex(uint64_t index) const;
  Point2D lastVertex() const;
  Point2D relativeVertex(uint64_t index, Point2D origin) const;

  uint64_t numberOfSegments() const { return vertices_.empty() ? 0 : vertices_.size() - 1; }
  // End minus start; (0, 0) past the last segment.
  Point2D segmentAtIndex(uint64_t index) const;
  Point2D lastSegment() const;
  // Both raise "NSRangeException" for an index without a segment.
  float segmentLengthAtIndex(uint64_t index) const;
  double bearingForSegment(uint64_t index) const;

  float length() const;
  Rectangle2D bound2D() const;
  bool isLoop() const { return !vertices_.empty() && vertices_.front() == vertices_.back(); }
  // A span over the vertices; valid while this polyline lives.
  krvcore::model::PolylineSpan2D polylineSpan2D() const {
    return krvcore::model::PolylineSpan2D(vertices_);
  }

  Point2D interpolate(float t) const;
  // The largest float for fewer than two vertices.
  float distanceFromPoint(Point2D p) const;
  Ptr offsetWithPoint(Point2D offset) const;
  Ptr invert() const;

  // This polyline itself (when held by a shared_ptr) when nothing can be dropped.
  Ptr simplifyWithMaxError(float maxError) const;
  // One flag per vertex; a sampling frequency below 1 is taken as 1.
  void verticesForSimplificationWithMaxError(float maxError, int samplingFrequency,
                                             std::vector<uint8_t>* selected) const;

  double distanceAlongPolylineToVertexIndex(int64_t index) const;
  double metersAlongPolylineToVertexIndex(int64_t index) const;
  uint64_t vertexIndexNotExceedingDistance(double distance) const;
  uint64_t vertexIndexNotExceedingMeters(double meters) const;
  uint64_t vertexIndexNotExceedingMeters(double meters, uint64_t startIndex) const;
  std::vector<double> distanceArray() const;
  std::vector<double> metersArray() const;
  void ensureVertexIndexToDistanceMaps() const;

  // The bounds of the stretch [start, start + length) metres along the line; the inverted empty
  // rectangle (low at the int32 maximum, high at the minimum) when nothing lies in it.
  Rectangle2D bound2DForPolylineSpanStartingAt(double startMeters, double lengthMeters) const;

  // The compact polyline form at 10^-5 degrees; nullopt for the empty polyline.
  std::optional<krvcore::model::CompactPolylineArrays> compactPolylineArrays() const;

  // The wire messages' forms of the compact polyline, decoded through polylineWithLatE7DiffArray
  // and encoded through compactPolylineArrays. The arrays are the messages' typed int32 arrays
  // (the name is joined so that braced vectors still pick the vector form); a null message
  // gives null.
  static Ptr polylineWithLatE7DiffArrayLngE7DiffArray(const KRVx_PBArray& latitudeE7Diffs,
                                                      const KRVx_PBArray& longitudeE7Diffs);
  static Ptr polylineWithPXHDCompactPolylineProto(const KRVx_PXHDCompactPolylineProto* proto);
  static Ptr polylineWithTVRRDCompactPolyline(const KRVx_TVRRDCompactPolyline* polyline);
  // nullptr for the empty polyline.
  std::shared_ptr<KRVx_TVRRDCompactPolyline> TVRRDCompactPolylineValue() const;

  // Archiving into a property-list dictionary under "polylineData".
  static constexpr const char* kPolylineDataKey = "polylineData";
  static bool supportsSecureCoding() { return true; }
  void encodeWithCoder(platform::Value& coder) const;
  // A missing or non-data entry gives the empty polyline; a trailing partial vertex is ignored.
  static Ptr initWithCoder(const platform::Value& coder);

  Ptr copy() const { return std::make_shared<KRVPolyline2D>(*this); }
  bool operator==(const KRVPolyline2D& other) const { return vertices_ == other.vertices_; }
  uint64_t hash() const;
  std::string stringValue() const;
  std::string description() const;

 private:
  const std::vector<double>& distanceMap() const;
  const std::vector<double>& metersMap() const;

  std::vector<Point2D> vertices_;

  mutable std::once_flag length_once_;
  mutable float cached_length_ = -1;
  mutable std::once_flag bound_once_;
  mutable Rectangle2D cached_bound_;
  mutable std::once_flag maps_once_;
  mutable std::vector<double> vertex_index_to_distance_;
  mutable std::vector<double> vertex_index_to_meters_;
};

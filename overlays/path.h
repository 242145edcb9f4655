#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/coordinate.h"
#include "model/geometry_path.h"

class KRVCoordinateBounds;
class KRVMutablePath;

// Length kinds of a path.
using KRVPathLengthKind = unsigned;
inline constexpr KRVPathLengthKind KRVPathLengthGeodesic = 0;
inline constexpr KRVPathLengthKind KRVPathLengthRhumb = 1;
inline constexpr KRVPathLengthKind KRVPathLengthProjected = 2;

// The ordered coordinates behind every line and area overlay, kept exactly as given, with the
// compact encoded path text and cumulative lengths measured three ways (cached per kind).
class KRVPath : public KRVGeometryPath {
 public:
  KRVPath() = default;
  // Copies the other path's coordinates, not its length cache.
  KRVPath(const KRVPath& other) : coords_(other.coords_) {}
  KRVPath& operator=(const KRVPath&) = delete;
  explicit KRVPath(std::vector<KRVCoordinate>&& coords) : coords_(std::move(coords)) {}

  static std::shared_ptr<KRVPath> path() { return std::make_shared<KRVPath>(); }
  // Takes the vector over; the caller's vector is left empty.
  static std::shared_ptr<KRVPath> pathWithVector(std::vector<KRVCoordinate>&& coords);
  // nullptr for malformed text; empty text gives an empty path.
  static std::shared_ptr<KRVPath> pathFromEncodedPath(std::string_view encoded);
  // A path approximating a circle (radius in metres), or nullptr for a negative or non-finite
  // radius or an invalid centre.
  static std::shared_ptr<KRVMutablePath> circlePathWithCenter(KRVCoordinate center, double radius);
  // The four corners, counter-clockwise from the south-east one and not closed; nullptr for
  // invalid bounds.
  static std::shared_ptr<KRVMutablePath> rectanglePathWithBounds(const KRVCoordinateBounds& bounds);
  static std::string polylineEncodedSigned(int32_t value);
  static std::string polylineEncodedUnsigned(uint32_t value);

  // Immutable: the copy of a path is the path itself.
  virtual std::shared_ptr<KRVPath> copy(const std::shared_ptr<KRVPath>& self) const { return self; }
  std::shared_ptr<KRVMutablePath> mutableCopy() const;
  std::shared_ptr<KRVPath> pathOffsetByLatitude(double latitude, double longitude) const;
  // A new box around every vertex, each segment taken the short way round.
  std::shared_ptr<KRVCoordinateBounds> bounds() const;

  size_t count() const { return coords_.size(); }
  // The location framework's invalid coordinate (-180, -180) past the end.
  KRVCoordinate coordinateAtIndex(size_t index) const;
  std::string encodedPath() const;
  const std::vector<KRVCoordinate>& coords() const override { return coords_; }
  double lengthOfKind(unsigned kind) const override;
  double segmentsForLength(double length, unsigned kind) const override;
  // Kinds 0..2 only.
  const std::vector<double>& cummulativeLengthsOfKind(KRVPathLengthKind kind) const;
  void clearCache();

 protected:
  virtual std::shared_ptr<KRVPath> MakeOfSameClass(std::vector<KRVCoordinate>&& coords) const;
  std::vector<KRVCoordinate>& mutableCoords() { return coords_; }

 private:
  std::vector<KRVCoordinate> coords_;
  // Filled on first use by whichever thread asks, hence the lock.
  mutable std::mutex cache_mutex_;
  mutable std::array<std::vector<double>, 3> cummulative_lengths_;
};

class KRVMutablePath : public KRVPath {
 public:
  // Paths padded with (0, 0) past this many vertices are refused and left unchanged.
  static constexpr size_t kMaxPaddedCount = size_t{1} << 24;

  using KRVPath::KRVPath;
  static std::shared_ptr<KRVMutablePath> path() { return std::make_shared<KRVMutablePath>(); }
  static std::shared_ptr<KRVMutablePath> pathWithVector(std::vector<KRVCoordinate>&& coords) {
    return std::make_shared<KRVMutablePath>(std::move(coords));
  }
  static std::shared_ptr<KRVMutablePath> pathFromEncodedPath(std::string_view encoded);

  // A new immutable path with the same coordinates.
  std::shared_ptr<KRVPath> copy(const std::shared_ptr<KRVPath>& self) const override;

  void addCoordinate(KRVCoordinate coordinate);
  void addLatitude(double latitude, double longitude) { addCoordinate({latitude, longitude}); }
  void insertCoordinate(KRVCoordinate coordinate, size_t index);
  void replaceCoordinateAtIndex(size_t index, KRVCoordinate coordinate);
  void removeCoordinateAtIndex(size_t index);
  void removeLastCoordinate();
  void removeAllCoordinates();

 protected:
  std::shared_ptr<KRVPath> MakeOfSameClass(std::vector<KRVCoordinate>&& coords) const override;
};

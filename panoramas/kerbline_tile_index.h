#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One image tile of one panorama: identifier, zoom level and position. Its text
// "<panorama id>:<zoom>:<x>:<y>", fixed at creation, is its identity and its key in the tile cache.
class KRVKerblineTileIndex {
 public:
  KRVKerblineTileIndex(std::string panoramaID, int32_t zoomLevel, int32_t xIndex, int32_t yIndex);
  virtual ~KRVKerblineTileIndex() = default;

  const std::string& panoramaID() const { return panoramaID_; }
  int32_t zoomLevel() const { return zoomLevel_; }
  int32_t xIndex() const { return xIndex_; }
  int32_t yIndex() const { return yIndex_; }
  const std::string& stringValue() const { return stringValue_; }
  // "KRVKerblineTileIndex 0x…: <string value>"
  std::string description() const;

  // Whether the object is a tile index (subclasses included); equality asks the other side.
  virtual bool isKerblineTileIndex() const { return true; }
  bool operator==(const KRVKerblineTileIndex& other) const {
    return other.isKerblineTileIndex() && stringValue_ == other.stringValue_;
  }
  size_t hash() const { return std::hash<std::string>()(stringValue_); }

 private:
  std::string panoramaID_;
  int32_t zoomLevel_;
  int32_t xIndex_;
  int32_t yIndex_;
  std::string stringValue_;
};

template <>
struct std::hash<KRVKerblineTileIndex> {
  size_t operator()(const KRVKerblineTileIndex& index) const { return index.hash(); }
};

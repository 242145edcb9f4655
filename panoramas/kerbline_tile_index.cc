/*
 * Builds a tile index's text key once, at construction, and formats a debug description around
 * that key.
 */
#include "panoramas/kerbline_tile_index.h"

#include <cstdio>

// Example: panorama "abc", zoom 2, x 3, y 1 gives the key "abc:2:3:1".
KRVKerblineTileIndex::KRVKerblineTileIndex(std::string panoramaID, int32_t zoomLevel,
                                           int32_t xIndex, int32_t yIndex)
    : panoramaID_(std::move(panoramaID)), zoomLevel_(zoomLevel), xIndex_(xIndex), yIndex_(yIndex) {
  // Integers only: the text does not depend on the user's locale.
  stringValue_ = panoramaID_ + ":" + std::to_string(zoomLevel_) + ":" + std::to_string(xIndex_) +
                 ":" + std::to_string(yIndex_);
}

std::string KRVKerblineTileIndex::description() const {
  char address[32];
  // The object's address tells apart instances that share one key.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("KRVKerblineTileIndex ") + address + ": " + stringValue_;
}

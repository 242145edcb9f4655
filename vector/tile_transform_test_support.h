#pragma once

// Test support (included by tests only): the transform a tile is drawn with, from tile units (0 to
// 1 across the tile) to a camera's model space.

#include <cstdint>

#include "model/matrix4f.h"
#include "model/model_constants.h"
#include "model/point_2d.h"
#include "tiles/tile_coords.h"
#include "vector/camera.h"

namespace vector_tile_test {

// Scaled by the tile's width over the eye height and moved by the tile's south-west corner from
// the camera's target; world differences wrap in 32 bits.
inline krvcore::math::Matrix4f TileUnitsTransform(const KRVTileCoords& coords,
                                                  const krvcore::vector::Camera& camera) {
  const float h = camera.eye_height();
  const krvcore::model::Point2D target = camera.GetCameraPosition().target();
  const int32_t size = KRVx_kModel_WorldWidth >> coords.zoom();
  auto transform = krvcore::math::Matrix4f::Identity();
  transform.at(0, 0) = static_cast<float>(size) / h;
  transform.at(1, 1) = static_cast<float>(size) / h;
  transform.at(0, 3) =
      static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(coords.southwestX()) -
                                              static_cast<uint32_t>(target.x))) /
      h;
  transform.at(1, 3) =
      static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(coords.southwestY()) -
                                              static_cast<uint32_t>(target.y))) /
      h;
  return transform;
}

}  // namespace vector_tile_test

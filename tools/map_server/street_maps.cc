#include "tools/map_server/street_maps.h"

#include <cmath>
#include <vector>

#include "panoramas/kerbline_map_test_support.h"

namespace map_server {
namespace {

constexpr int kDepthColumns = 64;
constexpr int kDepthRows = 32;
constexpr int kPanoramaColumns = 32;
constexpr int kPanoramaRows = 16;
// Beyond this a direction shows no surface of the model.
constexpr float kFarthestSurface = 100;

// The direction through the centre of a cell as (to the right, ahead, up), with the elevation.
struct CellDirection {
  float right, ahead, up, elevation;
};

CellDirection DirectionOfCell(int column, int row, int columns, int rows) {
  const float yaw = (column + 0.5f) / columns * 2 * static_cast<float>(M_PI);
  const float elevation = static_cast<float>(M_PI) / 2 - (row + 0.5f) / rows * static_cast<float>(M_PI);
  // Image yaw pi faces the vehicle's heading, 3 pi / 2 its right.
  return {-std::sin(yaw) * std::cos(elevation), -std::cos(yaw) * std::cos(elevation),
          std::sin(elevation), elevation};
}

std::string Deflated(const kerbline_test::MapBlob& blob) {
  return kerbline_test::Blob(blob).toString();
}

}  // namespace

std::string StreetDepthMap() {
  kerbline_test::MapBlob blob;
  blob.numberOfItems = 4;
  blob.width = kDepthColumns;
  blob.height = kDepthRows;
  // Item 0 none, 1 the ground, 2 the right wall, 3 the left wall: planes (a, b, c, d) met at
  // distance d / (a * right + b * ahead + c * up).
  const float planes[4][4] = {{0, 0, 0, 0},
                              {0, 0, -1, kStreetEyeHeightMeters},
                              {1, 0, 0, kStreetWallDistanceMeters},
                              {-1, 0, 0, kStreetWallDistanceMeters}};
  for (int row = 0; row < kDepthRows; ++row) {
    for (int column = 0; column < kDepthColumns; ++column) {
      const CellDirection d = DirectionOfCell(column, row, kDepthColumns, kDepthRows);
      uint8_t nearest = 0;
      float nearestDistance = kFarthestSurface;
      for (uint8_t item = 1; item < 4; ++item) {
        const float* p = planes[item];
        const float along = p[0] * d.right + p[1] * d.ahead + p[2] * d.up;
        if (along <= 0) continue;
        const float distance = p[3] / along;
        if (distance < nearestDistance) {
          nearest = item;
          nearestDistance = distance;
        }
      }
      blob.cells.push_back(nearest);
    }
  }
  for (const auto& plane : planes) {
    for (float v : plane) blob.AddFloat(v);
  }
  return Deflated(blob);
}

std::string StreetPanoramaMap(const std::optional<std::string>& previousID,
                              const std::optional<std::string>& nextID, float spacingMeters) {
  // Identifiers are stored in fields of exactly 22 bytes; others cannot be named.
  constexpr size_t kIDLength = 22;
  struct Neighbour {
    std::string id;
    float aheadSign;
  };
  std::vector<Neighbour> neighbours;
  if (previousID && previousID->size() == kIDLength) neighbours.push_back({*previousID, -1});
  if (nextID && nextID->size() == kIDLength) neighbours.push_back({*nextID, 1});

  kerbline_test::MapBlob blob;
  blob.numberOfItems = static_cast<int>(neighbours.size()) + 1;
  blob.width = kPanoramaColumns;
  blob.height = kPanoramaRows;
  const float cosine45 = std::sqrt(0.5f);
  for (int row = 0; row < kPanoramaRows; ++row) {
    for (int column = 0; column < kPanoramaColumns; ++column) {
      const CellDirection d = DirectionOfCell(column, row, kPanoramaColumns, kPanoramaRows);
      const float level = std::cos(d.elevation);
      uint8_t item = 0;
      for (size_t i = 0; i < neighbours.size(); ++i) {
        if (d.elevation < 0 && level > 0 &&
            neighbours[i].aheadSign * d.ahead / level > cosine45) {
          item = static_cast<uint8_t>(i + 1);
        }
      }
      blob.cells.push_back(item);
    }
  }
  for (const auto& n : neighbours) blob.AddText(n.id);
  // A neighbour's point in the panorama's own frame: (to the right, ahead) in metres.
  for (const auto& n : neighbours) {
    blob.AddFloat(0);
    blob.AddFloat(n.aheadSign * spacingMeters);
  }
  return Deflated(blob);
}

}  // namespace map_server

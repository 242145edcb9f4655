// Keyed archiving of KRVPolyline2D: the vertices as consecutive 32-bit x, y pairs in the
// machine's byte order, 8 bytes a vertex, under "polylineData".

#include <cstring>
#include <utility>

#include "model/polyline_2d.h"
#include "platform/foundation/data.h"

using krvcore::model::Point2D;

namespace {

constexpr size_t kBytesPerVertex = 2 * sizeof(int32_t);

}  // namespace

void KRVPolyline2D::encodeWithCoder(platform::Value& coder) const {
  std::vector<uint8_t> bytes(vertices_.size() * kBytesPerVertex);
  for (size_t i = 0; i < vertices_.size(); ++i) {
    std::memcpy(&bytes[i * kBytesPerVertex], &vertices_[i].x, sizeof(int32_t));
    std::memcpy(&bytes[i * kBytesPerVertex + sizeof(int32_t)], &vertices_[i].y, sizeof(int32_t));
  }
  coder.set(kPolylineDataKey, platform::Value(platform::Data(std::move(bytes))));
}

KRVPolyline2D::Ptr KRVPolyline2D::initWithCoder(const platform::Value& coder) {
  const platform::Value* entry = coder.find(kPolylineDataKey);
  const platform::Data* data = entry ? entry->asData() : nullptr;
  std::vector<Point2D> points;
  if (data) {
    // An archive cut short (or padded) keeps its whole vertices; the partial one is dropped.
    const size_t count = data->size() / kBytesPerVertex;
    points.resize(count);
    const uint8_t* bytes = data->bytes();
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(&points[i].x, bytes + i * kBytesPerVertex, sizeof(int32_t));
      std::memcpy(&points[i].y, bytes + i * kBytesPerVertex + sizeof(int32_t), sizeof(int32_t));
    }
  }
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

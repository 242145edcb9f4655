// The compact polyline wire messages to and from polylines. Both directions go through the array
// forms of KRVPolyline2D, so the messages and the plain arrays decode and encode alike.

#include <vector>

#include "model/polyline_2d.h"
#include "proto/messages/directions_polyline.pb.h"
#include "proto/messages/rumbow_directions.pb.h"
#include "proto/pb_mutable_array.h"

namespace {

// Read element by element, so that an array of another value type raises as any typed read does
// instead of being reinterpreted.
std::vector<int32_t> Int32Values(const KRVx_PBArray& array) {
  std::vector<int32_t> values;
  values.reserve(array.count());
  for (uint64_t i = 0; i < array.count(); ++i) values.push_back(array.int32AtIndex(i));
  return values;
}

void AddInt32s(KRVx_PBMutableArray& array, const std::vector<int32_t>& values) {
  array.ensureAdditionalCapacity(values.size());
  for (int32_t value : values) array.addInt32(value);
}

}  // namespace

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithLatE7DiffArrayLngE7DiffArray(
    const KRVx_PBArray& latitudeE7Diffs, const KRVx_PBArray& longitudeE7Diffs) {
  return polylineWithLatE7DiffArray(Int32Values(latitudeE7Diffs), Int32Values(longitudeE7Diffs));
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithPXHDCompactPolylineProto(
    const KRVx_PXHDCompactPolylineProto* proto) {
  if (proto == nullptr) return nullptr;
  return polylineWithLatE7DiffArrayLngE7DiffArray(*proto->latitudeE7DiffArray(),
                                                  *proto->longitudeE7DiffArray());
}

KRVPolyline2D::Ptr KRVPolyline2D::polylineWithTVRRDCompactPolyline(
    const KRVx_TVRRDCompactPolyline* polyline) {
  if (polyline == nullptr) return nullptr;
  return polylineWithLatE7DiffArrayLngE7DiffArray(*polyline->latitudeE7DiffArray(),
                                                  *polyline->longitudeE7DiffArray());
}

std::shared_ptr<KRVx_TVRRDCompactPolyline> KRVPolyline2D::TVRRDCompactPolylineValue() const {
  const auto arrays = compactPolylineArrays();
  if (!arrays) return nullptr;
  auto message = KRVx_TVRRDCompactPolyline::message();
  AddInt32s(*message->latitudeE7DiffArray(), arrays->latitudeE7DiffArray);
  AddInt32s(*message->longitudeE7DiffArray(), arrays->longitudeE7DiffArray);
  return message;
}

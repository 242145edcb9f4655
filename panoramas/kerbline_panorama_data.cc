/*
 * Builds the panorama record from one reply by reading the metadata's data, projection, annotation
 * and model groups in turn, and then the optional thumbnail. Scaled integers become degrees or
 * radians. The zoom count is widened before one is added. Each link and the thumbnail are wrapped
 * in shared immutable records, which the record then keeps.
 */
#include "panoramas/kerbline_panorama_data.h"

#include "proto/messages/geometry.pb.h"
#include "proto/messages/kerbline.pb.h"
#include "proto/pb_mutable_array.h"

KRVKerblinePanoramaData::KRVKerblinePanoramaData(const KRVx_PXHKerblineResponseProto& proto)
    : panoramaID_(proto.panoId()) {
  // The groups are read without presence checks. The test shows that a reply with no metadata
  // still yields schema defaults, such as 512-pixel tiles.
  const auto metadata = proto.metadata();
  const auto data = metadata->dataProperties();
  const auto latLon = data->latLon();
  // E6 values are millionths of a degree, so a latitude of -33867500 gives -33.8675.
  coordinate_ = {latLon->latitudeE6() * 1e-6, latLon->longitudeE6() * 1e-6};
  copyright_ = data->copyright();
  streetName_ = data->text();
  imageSource_ = static_cast<int32_t>(data->imageSource());
  sceneType_ = static_cast<int32_t>(data->scene());
  // The value is widened to 64 bits before the +1, so a server value of INT32_MAX gives 2147483648
  // instead of wrapping to a negative count.
  maxZoomLevel_ = static_cast<int64_t>(data->maxZoomLevel()) + 1;
  originalImageWidth_ = data->imageWidth();
  originalImageHeight_ = data->imageHeight();
  tileWidth_ = data->tileWidth();
  tileHeight_ = data->tileHeight();
  radius_ = data->radius();

  const auto projection = metadata->projectionProperties();
  projectionType_ = static_cast<int32_t>(projection->projectionType());
  vehicleYaw_ = KRVKerblineRadiansFromDegreeE6(projection->panoYawDegreeE6());
  slopeYaw_ = KRVKerblineRadiansFromDegreeE6(projection->tiltYawDegreeE6());
  slopePitch_ = KRVKerblineRadiansFromDegreeE6(projection->tiltPitchDegreeE6());

  // A missing link array yields no links. Each element is cast to the link message type, because
  // the array holds untyped objects.
  if (const auto linkArray = metadata->annotationProperties()->linkArray()) {
    for (uint64_t i = 0; i < linkArray->count(); ++i) {
      const auto& link =
          static_cast<const KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link&>(
              *linkArray->objectAtIndex(i));
      links_.push_back(std::make_shared<const KRVKerblineLinkData>(link));
    }
  }
  const auto model = metadata->model();
  depthMapData_ = model->depthMap();
  panoMapData_ = model->panoMap();
  if (proto.hasThumbnail()) {
    // The thumbnail record is given this panorama's identifier, so it can report which panorama it
    // belongs to.
    thumbnailData_ = std::make_shared<const KRVKerblineThumbnailData>(*proto.thumbnail(), panoramaID_);
  }
}

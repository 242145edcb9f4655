/*
 * Builds a panorama link from its message, converting the yaw from millionths of a degree to
 * radians; for example, 90000000 becomes 90° × π/180 ≈ 1.5708.
 */
#include "panoramas/kerbline_link_data.h"

#include "proto/messages/kerbline.pb.h"

float KRVKerblineRadiansFromDegreeE6(int32_t degreeE6) {
  return static_cast<float>(degreeE6) / 1000000.0f * 0.017453292f;
}

KRVKerblineLinkData::KRVKerblineLinkData(
    const KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link& proto)
    : panoramaID_(proto.panoId()),
      linkText_(proto.linkText()),
      roadColor_(proto.roadArgb()),
      yawPosition_(KRVKerblineRadiansFromDegreeE6(proto.yawDegreeE6())) {}

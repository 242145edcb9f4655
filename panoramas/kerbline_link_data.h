#pragma once

#include <cstdint>
#include <string>

class KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link;

// A link from a panorama to a neighbouring one: its identifier, the road's label and colour,
// and the direction towards it in radians (not wrapped).
class KRVKerblineLinkData {
 public:
  explicit KRVKerblineLinkData(const KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link& proto);

  const std::string& panoramaID() const { return panoramaID_; }
  const std::string& linkText() const { return linkText_; }
  // ARGB.
  int32_t roadColor() const { return roadColor_; }
  float yawPosition() const { return yawPosition_; }

 private:
  std::string panoramaID_;
  std::string linkText_;
  int32_t roadColor_;
  float yawPosition_;
};

// A "DegreeE6" value of the panorama messages in radians, computed in single precision as the
// drawing code expects.
float KRVKerblineRadiansFromDegreeE6(int32_t degreeE6);

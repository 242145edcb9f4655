#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/coordinate.h"
#include "panoramas/kerbline_link_data.h"
#include "panoramas/kerbline_thumbnail_data.h"
#include "platform/foundation/data.h"

class KRVx_PXHKerblineResponseProto;

// What the panorama code reads of one panorama reply: metadata with angles in radians and the
// coordinate in degrees, the links, the deflated depth and panorama maps and an optional
// thumbnail. Absent groups read as their schema defaults, so any reply makes a record.
class KRVKerblinePanoramaData {
 public:
  explicit KRVKerblinePanoramaData(const KRVx_PXHKerblineResponseProto& proto);

  const std::string& panoramaID() const { return panoramaID_; }
  KRVCoordinate coordinate() const { return coordinate_; }
  const std::string& copyright() const { return copyright_; }
  const std::string& streetName() const { return streetName_; }
  int32_t imageSource() const { return imageSource_; }
  int32_t sceneType() const { return sceneType_; }
  int32_t projectionType() const { return projectionType_; }
  // One more than the message's; kept in 64 bits so a server's INT32_MAX cannot overflow.
  int64_t maxZoomLevel() const { return maxZoomLevel_; }
  int32_t originalImageWidth() const { return originalImageWidth_; }
  int32_t originalImageHeight() const { return originalImageHeight_; }
  int32_t tileWidth() const { return tileWidth_; }
  int32_t tileHeight() const { return tileHeight_; }
  int32_t radius() const { return radius_; }
  float vehicleYaw() const { return vehicleYaw_; }
  float slopeYaw() const { return slopeYaw_; }
  float slopePitch() const { return slopePitch_; }
  const std::vector<std::shared_ptr<const KRVKerblineLinkData>>& links() const { return links_; }
  const platform::Data& depthMapData() const { return depthMapData_; }
  const platform::Data& panoMapData() const { return panoMapData_; }
  // Null when the reply had no thumbnail.
  const std::shared_ptr<const KRVKerblineThumbnailData>& thumbnailData() const {
    return thumbnailData_;
  }

 private:
  std::string panoramaID_;
  KRVCoordinate coordinate_{};
  std::string copyright_;
  std::string streetName_;
  int32_t imageSource_ = 0;
  int32_t sceneType_ = 0;
  int32_t projectionType_ = 0;
  int64_t maxZoomLevel_ = 0;
  int32_t originalImageWidth_ = 0;
  int32_t originalImageHeight_ = 0;
  int32_t tileWidth_ = 0;
  int32_t tileHeight_ = 0;
  int32_t radius_ = 0;
  float vehicleYaw_ = 0;
  float slopeYaw_ = 0;
  float slopePitch_ = 0;
  std::vector<std::shared_ptr<const KRVKerblineLinkData>> links_;
  platform::Data depthMapData_;
  platform::Data panoMapData_;
  std::shared_ptr<const KRVKerblineThumbnailData> thumbnailData_;
};

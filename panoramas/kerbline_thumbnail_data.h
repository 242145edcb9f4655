/*
 * Declares a read-only holder for a reply's thumbnail: panorama identifier, pixel width and
 * height, and image bytes, all set by the constructor and never changed afterwards.
 */
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/data.h"

class KRVx_PXHKerblineResponseProto_Thumbnail;

// The small preview image a reply may carry, with its size.
class KRVKerblineThumbnailData {
 public:
  // The identifier is taken by value and moved into place, so a caller can hand over a temporary
  // string.
  KRVKerblineThumbnailData(const KRVx_PXHKerblineResponseProto_Thumbnail& proto,
                           std::string panoramaID);

  const std::string& panoramaID() const { return panoramaID_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const platform::Data& thumbnailData() const { return thumbnailData_; }

 private:
  std::string panoramaID_;
  int32_t width_;
  int32_t height_;
  platform::Data thumbnailData_;
};

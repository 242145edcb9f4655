/*
 * Builds a thumbnail value from a reply message: its width, height and image bytes, plus the given
 * panorama identifier.
 */
#include "panoramas/kerbline_thumbnail_data.h"

#include "proto/messages/kerbline.pb.h"

KRVKerblineThumbnailData::KRVKerblineThumbnailData(
    const KRVx_PXHKerblineResponseProto_Thumbnail& proto, std::string panoramaID)
    : panoramaID_(std::move(panoramaID)),
      width_(proto.width()),
      height_(proto.height()),
      thumbnailData_(proto.thumbnailData()) {}

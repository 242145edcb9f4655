/*
 * Declares a tile feature that holds an encoded image with its encoding code, render-op info,
 * styling ID and rank. unpackedWithProto builds one from a wire raster op. The KRVFeature
 * overrides report the raster feature type and the stored values. Rasters are never clickable and
 * carry no server ID.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/data.h"
#include "tiles/feature.h"

class KRVWireContext;
class KRVx_TVBCRasterRenderOp;

// An encoded image inside a vector tile, drawn over the tile's area.
class KRVRaster : public KRVFeature {
 public:
  KRVRaster(KRVRenderOpInfo renderOpInfo, int32_t encoding, platform::Data data,
            krvcore::model::StyleID stylingID, int16_t rank);

  static std::shared_ptr<KRVRaster> unpackedWithProto(const KRVx_TVBCRasterRenderOp& op,
                                                      const KRVWireContext& context);

  int32_t type() const override { return KRVFeatureTypeRaster; }
  const KRVRenderOpInfo& renderOpInfo() const override { return renderOpInfo_; }
  int16_t rank() const override { return rank_; }
  krvcore::model::StyleID stylingID() const override { return stylingID_; }
  bool isClickable() const override { return false; }
  // A default-constructed ID, since rasters have no server identity.
  krvcore::model::FeatureID serverID() const { return {}; }
  std::string description() const override;

  // Only the constructor sets this code; unpackedWithProto always passes 1.
  int32_t encoding() const { return encoding_; }
  const platform::Data& data() const { return data_; }

 private:
  KRVRenderOpInfo renderOpInfo_;
  int32_t encoding_;
  platform::Data data_;
  krvcore::model::StyleID stylingID_;
  int16_t rank_;
};

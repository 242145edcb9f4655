/*
 * Builds a raster feature from a raster render op and prints it for logs. The op's render info,
 * image bytes and styling ID come through the wire context; encoding and rank are fixed here.
 */
#include "tiles/raster.h"

#include "base/string_printf.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "tiles/model_style.h"
#include "tiles/wire_context.h"

KRVRaster::KRVRaster(KRVRenderOpInfo renderOpInfo, int32_t encoding, platform::Data data,
                     krvcore::model::StyleID stylingID, int16_t rank)
    : renderOpInfo_(std::move(renderOpInfo)),
      encoding_(encoding),
      data_(std::move(data)),
      stylingID_(stylingID),
      rank_(rank) {}

std::shared_ptr<KRVRaster> KRVRaster::unpackedWithProto(const KRVx_TVBCRasterRenderOp& op,
                                                        const KRVWireContext& context) {
  // Every raster unpacked from a proto gets encoding 1 and rank 0; the image bytes are kept as the
  // op carries them, undecoded.
  return std::make_shared<KRVRaster>(
      context.renderOpInfoFromProtoRenderOp(op), 1, op.imageData(),
      context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeRaster), 0);
}

// Example: encoding 1, rank 0 and 512 bytes print as "encoding: 1 rank: 0 data size: 512" after
// the address.
std::string KRVRaster::description() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVRaster %p: encoding: %d rank: %d data size: %zu", this, encoding_, rank_, data_.size());
}

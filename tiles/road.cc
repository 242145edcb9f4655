/*
 * Turns a line render op that carries road metadata into a road feature. The metadata extension is
 * looked up first, then the polylines are unpacked with the line's own decoder. The metadata's
 * attribute bits are remapped into the layout of RoadAttribute before construction.
 */
#include "tiles/road.h"

#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

KRVRoad::KRVRoad(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines,
                 krvcore::model::StyleID stylingID, int32_t priority, int16_t rank,
                 int32_t attributes)
    : KRVLine(std::move(renderOpInfo), std::move(lines), stylingID, rank, 0.0f, attributes),
      priority_(priority) {}

std::shared_ptr<KRVRoad> KRVRoad::unpackedWithProto(const KRVx_TVBCLineRenderOp& op,
                                                    const KRVWireContext& context) {
  auto metadata = std::dynamic_pointer_cast<KRVx_TVBCRoadwiseRoadMetadata>(
      op.getExistingExtension(Ext::roadMetadata()));
  // Without road metadata this returns null before any polyline decoding is done.
  if (!metadata) return nullptr;
  auto lines = unpackedPolylinesWithProto(op, context);
  // Polylines that fail to unpack also give null, so callers never see a road without lines.
  if (!lines) return nullptr;
  // Bits 0-2 stay; the tunnel bit moves from 3 to 4.
  const int32_t a = metadata->attributes();
  // Example: a = 9 (forward prohibited plus wire bit 3) gives (9 & 7) + 2 * 8 = 17, which is
  // forward prohibited plus kRoadTunnel. Bits above 3 are dropped.
  const int32_t attributes = (a & 7) + 2 * (a & 8);
  // Roads unpacked from a proto always get rank 0; the priority comes straight from the metadata.
  return std::make_shared<KRVRoad>(unpackedRenderOpInfoWithProto(op, context), std::move(*lines),
                                   unpackedStylingIdWithProto(op, context), metadata->priority(), 0,
                                   attributes);
}

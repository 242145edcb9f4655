// The vector tile reader: from a stored or received record to a decoded tile.

#include <exception>

#include "base/internal_report.h"
#include "fetcher/data_zlib_additions.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/pb_array.h"
#include "tiles/area.h"
#include "tiles/building.h"
#include "tiles/line.h"
#include "tiles/line_label.h"
#include "tiles/point_of_interest.h"
#include "tiles/raster.h"
#include "tiles/road.h"
#include "tiles/shader.h"
#include "tiles/stripified_mesh.h"
#include "tiles/style_table.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tiles/wire_context.h"

namespace {

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

// Assembles four bytes, most significant first; the caller must already have checked that four
// bytes are readable. For bytes 00 03 00 05 the result is 0x00030005, which
// protocolVersionOfEdition and tileVersionOfEdition split into protocol 3 and tile version 5.
int32_t ReadBigEndianInt32(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                              (uint32_t{p[2]} << 8) | p[3]);
}

// Casts each object to Op without a check, so the caller must pair each array with its own op
// type. A null array runs the block zero times.
template <typename Op, typename Block>
void ForEachOp(const KRVx_PBArray* ops, const Block& block) {
  if (ops == nullptr) return;
  for (const auto& object : ops->objects()) block(static_cast<const Op&>(*object));
}

// The ops of one group message, or none when the group is absent.
template <typename Group, typename Getter>
const KRVx_PBArray* OpsOf(bool hasGroup, const std::shared_ptr<Group>& group, Getter getter) {
  // An absent group yields null, which ForEachOp and KRVx_PBArrayCount both treat as an empty
  // array. The getter is a member-function pointer applied to the group message.
  if (!hasGroup) return nullptr;
  return ((*group).*getter)().get();
}

// The order of the ForEachOp calls below fixes the feature order: rasters, areas, volumes,
// shaders, lines, then labels. This differs from the order in which the arrays are fetched. A
// decoder that returns null loses only its own op, never the tile.
void DecodeGroups(const KRVx_TVBCClientVectorTile& message, const KRVWireContext& context,
                  const KRVTileType* tileType, KRVFeatureList* features) {
  const KRVx_PBArray* rasters = OpsOf(message.hasRasterGroup(), message.rasterGroup(),
                                      &KRVx_TVBCRasterRenderOpGroup::rasterOpArray);
  const KRVx_PBArray* areas =
      OpsOf(message.hasAreaGroup(), message.areaGroup(), &KRVx_TVBCAreaRenderOpGroup::areaOpArray);
  const KRVx_PBArray* shaders = OpsOf(message.hasShaderGroup(), message.shaderGroup(),
                                      &KRVx_TVBCShaderRenderOpGroup::shaderOpArray);
  const KRVx_PBArray* volumes = OpsOf(message.hasVolumeGroup(), message.volumeGroup(),
                                      &KRVx_TVBCVolumeRenderOpGroup::volumeOpArray);
  const KRVx_PBArray* lines =
      OpsOf(message.hasLineGroup(), message.lineGroup(), &KRVx_TVBCLineRenderOpGroup::lineOpArray);
  const KRVx_PBArray* labels = OpsOf(message.hasLabelGroup(), message.labelGroup(),
                                     &KRVx_TVBCLabelRenderOpGroup::labelOpArray);
  // About one feature an op.
  features->reserve(KRVx_PBArrayCount(rasters) + KRVx_PBArrayCount(areas) +
                    KRVx_PBArrayCount(shaders) + KRVx_PBArrayCount(volumes) +
                    KRVx_PBArrayCount(lines) + KRVx_PBArrayCount(labels));
  // Decoders return null for ops they reject, and only non-null features are kept. This is how
  // empty lines and broken polygons vanish without failing the tile.
  auto append = [features](KRVFeaturePtr feature) {
    if (feature) features->push_back(std::move(feature));
  };

  ForEachOp<KRVx_TVBCRasterRenderOp>(
      rasters, [&](const auto& op) { append(KRVRaster::unpackedWithProto(op, context)); });
  ForEachOp<KRVx_TVBCAreaRenderOp>(
      areas, [&](const auto& op) { append(KRVArea::unpackedWithProto(op, context)); });
  // A volume op carries either a stripified mesh or extruded buildings. A malformed mesh is
  // dropped and reported once for the tile.
  bool reportedMalformedMesh = false;
  ForEachOp<KRVx_TVBCVolumeRenderOp>(volumes, [&](const auto& op) {
    if (op.hasMesh()) {
      bool malformed = false;
      // The decoder sets malformed on a bad mesh, and append drops its result if it is null.
      append(KRVStripifiedMesh::unpackedWithProto(op, context, &malformed));
      if (malformed && !reportedMalformedMesh) {
        reportedMalformedMesh = true;
        KRV_REPORT_ERROR_INTERNAL("Dropping malformed stripified mesh in tile %s",
                                  context.tileCoords()->stringValue().c_str());
      }
      // A mesh op never also yields buildings.
      return;
    }
    // One volume op can yield several buildings, one per extruded area that its decoder accepts.
    for (auto& building : KRVBuilding::unpackedWithProto(op, context)) append(building);
  });
  ForEachOp<KRVx_TVBCShaderRenderOp>(
      shaders, [&](const auto& op) { append(KRVShader::unpackedWithProto(op, context)); });

  // Roads exist only for zoom-14 tiles of the base type. The tile type is compared by pointer with
  // the shared base instance, so any other type at zoom 14 still gets plain lines.
  const bool roadsWanted =
      context.tileCoords()->zoom() == 14 && tileType == KRVTileTypeBase().get();
  ForEachOp<KRVx_TVBCLineRenderOp>(lines, [&](const auto& op) {
    // In every other case, or when the op has no road metadata, the op decodes as a plain line, so
    // no line op is lost to this split.
    if (roadsWanted && op.hasExtension(Ext::roadMetadata())) {
      append(KRVRoad::unpackedWithProto(op, context));
    } else {
      append(KRVLine::unpackedWithProto(op, context));
    }
  });
  ForEachOp<KRVx_TVBCLabelRenderOp>(labels, [&](const auto& op) {
    // A point position wins when both are set. A label with neither position is skipped without a
    // report.
    if (op.hasPointPosition()) {
      append(KRVPointOfInterest::unpackedWithProto(op, context));
    } else if (op.hasLinePosition()) {
      append(KRVLineLabel::unpackedWithProto(op, context));
    }
  });
}

}  // namespace

// Decodes an already parsed message for the given coordinates. It returns null when the message's
// own coordinates disagree with them or when the vertex resolution is outside 1 to 6.
std::shared_ptr<KRVVectorTile> KRVVectorTile::unpackedWithTileCoords(
    std::shared_ptr<const KRVTileCoords> coords, const KRVx_TVBCClientVectorTile& message,
    std::shared_ptr<const KRVx_PXHMapTileProto>, int32_t combinedTileEdition, int32_t perTileEpoch,
    std::shared_ptr<KRVTileType> tileType, int64_t validationTime) {
  if (!coords) return nullptr;
  // A message without its own coordinates is taken as the requested tile. A message with
  // coordinates must agree in x, y and zoom.
  if (message.hasCoords()) {
    const auto& sent = *message.coords();
    if (sent.x() != coords->x() || sent.y() != coords->y() || sent.zoom() != coords->zoom()) {
      return nullptr;
    }
  }
  // Missing tile options count as resolution 0, so they are refused together with the other
  // out-of-range values.
  const int32_t resolution =
      message.hasTileOptions() ? message.tileOptions()->vertexResolution() : 0;
  if (resolution < 1 || resolution > 6) {
    KRV_REPORT_ERROR_INTERNAL("Unknown vertex resolution");
    return nullptr;
  }
  // Only the low two attribute bits survive, so 7 becomes 3.
  const auto attributes = static_cast<uint8_t>(message.attributes() & 3);
  // With no embedded styles, the table is built from null.
  std::shared_ptr<const KRVStyleTable> styleTable = KRVStyleTable::unpackedWithMultiZoomStyles(
      message.multiZoomStyleTableArray_Count() > 0 ? message.multiZoomStyleTableArray().get()
                                                   : nullptr);
  // This single context carries the coordinates, options and styles to every op decoder below.
  const KRVWireContext context(coords, message.tileOptions(), styleTable);

  KRVFeatureList features;
  DecodeGroups(message, context, tileType.get(), &features);

  // When the tile carries no edits, the modifiers stay unset rather than becoming an empty list.
  std::optional<KRVVectorModifierList> modifiers;
  if (message.editArray_Count() > 0) {
    modifiers = KRVVectorModifier::unpackedWithEditProtos(*message.editArray(), context);
  }
  std::vector<std::string> providers;
  // Provider descriptions are gathered in table order.
  if (message.hasProviderTable() && message.providerTable()->providerArray_Count() > 0) {
    for (const auto& object : message.providerTable()->providerArray()->objects()) {
      providers.push_back(static_cast<const KRVx_TVBCProvider&>(*object).description_p());
    }
  }
  return std::make_shared<KRVVectorTile>(
      std::move(styleTable), std::move(coords), combinedTileEdition, attributes, perTileEpoch,
      perTileEpoch, std::nullopt, std::move(providers), 0, std::move(features), std::move(tileType),
      std::move(modifiers), validationTime, static_cast<int32_t>(message.majorEpoch()));
}

// The edition packs the protocol version into its high 16 bits. Shifting -1 would give 0xFFFF, so
// -1 is mapped to protocol 0 instead.
int32_t KRVVectorTile::protocolVersionOfEdition(int32_t edition) {
  return edition == -1 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(edition) >> 16);
}

// Keeps the low 16 bits; for -1 this gives 0xFFFF.
int32_t KRVVectorTile::tileVersionOfEdition(int32_t edition) {
  return static_cast<int32_t>(static_cast<uint32_t>(edition) & 0xFFFF);
}

// Reverses the two functions above: (3, 5) gives 0x00030005. Masking the tile version keeps it
// from overwriting the protocol bits.
int32_t KRVVectorTile::editionWithProtocolVersion(int32_t protocolVersion, int32_t tileVersion) {
  return static_cast<int32_t>((static_cast<uint32_t>(protocolVersion) << 16) |
                              (static_cast<uint32_t>(tileVersion) & 0xFFFF));
}

bool KRVVectorTile::decryptTileWithTileCoords(const KRVTileCoords& coords, int32_t protocolVersion,
                                              int32_t tileVersion, int64_t tileHashKey,
                                              platform::MutableData& data, size_t offset,
                                              size_t length, const KRVTileCipher& cipher) {
  // The length check is written as a subtraction so that offset plus length cannot overflow. The
  // first test ensures the subtraction itself cannot wrap.
  if (offset > data.size() || length > data.size() - offset) return false;
  const KRVTileCipherFields fields{coords.x(),      coords.y(),  coords.zoom(),
                                   protocolVersion, tileVersion, tileHashKey};
  return cipher.decryptTile(fields, data, offset, length);
}

// Reads a whole record from data at offset and decodes it. A network record starts with a header
// holding the edition and the per-tile epoch, followed by a raw-deflated message that may be
// enciphered. A tile-store record is the bare message. Any failure returns null.
std::shared_ptr<KRVVectorTile> KRVVectorTile::unpackedWithTileCoords(
    std::shared_ptr<const KRVTileCoords> coords,
    std::shared_ptr<const KRVx_PXHMapTileProto> tileProto, const platform::Data& data,
    bool isTileStoreData, int32_t offset, std::shared_ptr<KRVTileType> tileType,
    int64_t validationTime, const KRVVectorTileReaderOptions& options) {
  if (!coords) return nullptr;
  // Offsets are checked in 64 bits so that no offset near INT32_MAX can wrap past the checks.
  const int64_t start = offset;
  const auto length = static_cast<int64_t>(data.size());
  // Data that shows the checked magic just past the header is refused before anything is decoded.
  if (checkTileMagicInData(data, start + tileEncodedHeaderSize())) return nullptr;

  int32_t edition = 0;
  // Tile-store records carry no header, so they keep edition 0 and epoch -1.
  int32_t perTileEpoch = -1;
  int64_t payloadOffset = start;
  if (isTileStoreData) {
    // A tile-store payload may be empty, since start equal to length is allowed.
    if (start < 0 || start > length) return nullptr;
  } else {
    // The header must fit: the edition is read at start and the epoch at start plus 4.
    if (start < 0 || start + tileEncodedHeaderSize() > length) return nullptr;
    edition = ReadBigEndianInt32(data.bytes() + start);
    perTileEpoch = ReadBigEndianInt32(data.bytes() + start + 4);
    payloadOffset = start + tileEncodedHeaderSize();
  }

  try {
    std::optional<platform::Data> payload;
    // Records of a protocol version the cipher names are enciphered with a key of the tile's own
    // (bound to its place, its edition and its layer); older records, and the offline store's
    // records, which carry no header, keep the one-byte scramble.
    const int32_t protocolVersion = protocolVersionOfEdition(edition);
    if (options.cipher && !isTileStoreData && options.cipher->deciphersPerTile(protocolVersion)) {
      // Deciphering works on a mutable buffer holding everything after the header, over its whole
      // length starting from 0.
      platform::MutableData bytes(data.slice(static_cast<size_t>(payloadOffset)));
      // The tile type's flags tie the key to the layer. Without a type, the key uses 0.
      const int64_t hashKey = tileType ? static_cast<int64_t>(tileType->tileFlags()) : 0;
      if (!decryptTileWithTileCoords(*coords, protocolVersion, tileVersionOfEdition(edition),
                                     hashKey, bytes, 0, bytes.size(), *options.cipher)) {
        return nullptr;
      }
      payload = bytes.take();
    } else if (options.cipher) {
      // Tile-store records, and protocol versions that the cipher does not decipher per tile, are
      // descrambled from the payload offset.
      payload = options.cipher->descrambledData(data, static_cast<size_t>(payloadOffset));
    } else {
      payload = data.slice(static_cast<size_t>(payloadOffset));
    }
    // The cipher may refuse to descramble, and that loses the tile.
    if (!payload) return nullptr;
    if (!isTileStoreData) {
      // Only network records are deflated. Inflation stops at maxInflatedLength, so an oversized
      // payload fails instead of growing without bound.
      payload = KRVx_qxb_dataByRawInflatingData(*payload, nullptr, options.maxInflatedLength);
      if (!payload) return nullptr;
    }

    std::optional<platform::Error> error;
    auto message =
        KRVx_TVBCClientVectorTile::parseFromData(*payload, Ext::extensionRegistry(), &error);
    if (!message) {
      // The error may stay unset, and in that case the detail part of the report is empty.
      KRV_REPORT_ERROR_INTERNAL("Failed to parse proto for tile %s: %s",
                                coords->stringValue().c_str(),
                                error ? error->description().c_str() : "");
      return nullptr;
    }
    auto tile = unpackedWithTileCoords(coords, *message, std::move(tileProto), edition,
                                       perTileEpoch, std::move(tileType), validationTime);
    // The message-level overload does not know which form the record came in, so the flag is set
    // here.
    if (tile) tile->isTileStoreTile_ = isTileStoreData;
    return tile;
  } catch (const std::exception& e) {
    // Whatever a malformed record raised below, it loses only this tile.
    KRV_REPORT_ERROR_INTERNAL("Failed to decode tile %s: %s", coords->stringValue().c_str(),
                              e.what());
    return nullptr;
  }
}

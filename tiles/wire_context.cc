/*
 * Gathers typed feature metadata from a render op's protobuf extensions and holds the per-tile
 * decoding context. KRVFeatureMetadataFromRenderOp walks the mappings and reads each extension the
 * op has. It passes the value to SetMetadataValue, which picks the setter for the key and lets
 * SetTyped check the message type before storing it. KRVWireContext answers vertex-encoding and
 * styling questions, with fixed fallbacks when its tile options or style table are absent.
 */
#include "tiles/wire_context.h"

#include "base/internal_report.h"
#include "model/style_table_ids.h"
#include "proto/messages/ad_metadata.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/entity_metadata.pb.h"
#include "proto/messages/incidentmetadata.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "proto/pb_generated_message.h"
#include "tiles/style_table.h"

namespace {

// Sets one metadata field from an extension value; false when the value has the wrong type.
template <typename Message, typename Setter>
bool SetTyped(const PBObjectPtr& value, Setter setter) {
  auto message = std::dynamic_pointer_cast<KRVx_PBGeneratedMessage>(value);
  // The descriptor comparison requires the exact message type, which the static cast on the next
  // line relies on. A null value, or one that is not a generated message, fails here and nothing
  // is set.
  if (!message || message->descriptor() != Message::descriptor()) return false;
  setter(std::static_pointer_cast<Message>(message));
  return true;
}

bool SetMetadataValue(KRVx_TVBRoadwiseFeatureMetadata& metadata, KRVFeatureMetadataKey key,
                      const PBObjectPtr& value) {
  using Key = KRVFeatureMetadataKey;
  switch (key) {
    case Key::indoorBuildingMetadata:
      return SetTyped<KRVx_TVINDIndoorBuildingProto>(
          value, [&](auto v) { metadata.setIndoorBuildingMetadata(std::move(v)); });
    case Key::indoorRelationMetadata:
      return SetTyped<KRVx_TVINDIndoorRelationProto>(
          value, [&](auto v) { metadata.setIndoorRelationMetadata(std::move(v)); });
    case Key::adMetadata:
      return SetTyped<KRVLAdMetadata>(value, [&](auto v) { metadata.setAdMetadata(std::move(v)); });
    case Key::incidentMetadata:
      return SetTyped<KRVx_IncidentMetadata>(
          value, [&](auto v) { metadata.setIncidentMetadata(std::move(v)); });
    case Key::entityMetadata:
      return SetTyped<KRVLEntityMetadata>(
          value, [&](auto v) { metadata.setEntityMetadata(std::move(v)); });
  }
  // Reached only for a key outside the listed enumerators, such as one cast from an out-of-range
  // integer; it is treated like a type mismatch.
  return false;
}

}  // namespace

std::shared_ptr<KRVx_TVBRoadwiseFeatureMetadata> KRVFeatureMetadataFromRenderOp(
    const KRVx_PBGeneratedMessage& op, const KRVRenderOpExtensionMappings& mappings) {
  // The message is created lazily, so an op that carries none of the mapped extensions yields
  // null. An extension that is present but has the wrong type still creates the message and leaves
  // that field unset.
  std::shared_ptr<KRVx_TVBRoadwiseFeatureMetadata> metadata;
  for (const auto& mapping : mappings) {
    if (mapping.extension == nullptr || !op.hasExtension(mapping.extension)) continue;
    if (!metadata) metadata = KRVx_TVBRoadwiseFeatureMetadata::message();
    // Mappings are applied in order, so when two present mappings share a key the later value
    // replaces the earlier one.
    if (!SetMetadataValue(*metadata, mapping.key, op.getExtension(mapping.extension))) {
      KRV_REPORT_ERROR_INTERNAL("Render op extension of unexpected type for metadata key %d",
                                static_cast<int>(mapping.key));
    }
  }
  return metadata;
}

KRVWireContext::KRVWireContext(std::shared_ptr<const KRVTileCoords> tileCoords,
                               std::shared_ptr<const KRVx_TVBCTileOptions> tileOptions,
                               std::shared_ptr<const KRVStyleTable> styleTable)
    : tileCoords_(std::move(tileCoords)),
      tileOptions_(std::move(tileOptions)),
      styleTable_(std::move(styleTable)) {}

// A world-based context keeps null tile coordinates and options, so vertexEncoding and
// vertexResolution report 0 for it. The tile constructor leaves the world-based flag false and its
// encoding 0.
KRVWireContext::KRVWireContext(uint64_t worldBasedVertexEncoding,
                               std::shared_ptr<const KRVStyleTable> styleTable)
    : hasWorldBasedCoordinates_(true),
      worldBasedVertexEncoding_(worldBasedVertexEncoding),
      styleTable_(std::move(styleTable)) {}

int32_t KRVWireContext::vertexEncoding() const {
  return tileOptions_ ? tileOptions_->vertexEncoding() : 0;
}

int32_t KRVWireContext::vertexResolution() const {
  return tileOptions_ ? tileOptions_->vertexResolution() : 0;
}

krvcore::model::StyleID KRVWireContext::stylingIDForStyleIndex(int32_t styleIndex,
                                                               uint64_t type) const {
  // Without a style table every index resolves to the default styling ID.
  if (!styleTable_) return KRVx_kStyleTable_DefaultStylingID;
  return styleTable_->stylingIDForStyleIndex(styleIndex, type);
}

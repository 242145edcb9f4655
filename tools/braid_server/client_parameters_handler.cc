/*
 * Builds the answer to client-parameters request 75 as a protocol-buffer message. install
 * registers a copy of the handler that shares the same State, so setters called afterwards still
 * reach the server thread. handle collects the group types the request lists. Then, under the
 * State mutex, it writes one parameter group per type. Each group wraps its typed content with the
 * type and the ResourceHash of that content.
 */
#include "tools/braid_server/client_parameters_handler.h"

#include <vector>

#include "tools/braid_server/braid_test_server.h"
#include "tools/braid_server/proto_wire.h"
#include "tools/braid_server/resource_handler.h"

namespace braid_server {

namespace {

constexpr int kParameterGroupField = 1;
// A parameter group: its type, the hash of its content and the typed sub-message.
constexpr int kGroupTypeField = 1;
constexpr int kGroupHashField = 2;
constexpr int kEnableFeaturesField = 4;
constexpr int kPaintParametersField = 39;
constexpr int kEnableFeaturesGroupType = 2;
constexpr int kPaintGroupType = 37;
constexpr int kUnifiedWireFormatTilesField = 40;
constexpr int kEpochResourcesField = 2;
constexpr int kZoomProgressionGroupType = 5;
constexpr int kZoomProgressionField = 7;
constexpr int32_t kMaxCameraZoom = 21;

// The hash covers only the content bytes, not the type or field number.
std::string Group(int type, int field, const std::string& content) {
  ProtoWriter group;
  group.varintField(kGroupTypeField, static_cast<uint64_t>(type));
  group.fixed64Field(kGroupHashField, ResourceHash(content));
  group.bytesField(field, content);
  return group.bytes();
}

// Each table over the four quarters of the world at zoom 1.
std::string ZoomProgression(const std::vector<ZoomTableSettings>& tables) {
  ProtoWriter progression;
  // Each table becomes one mapping in field 1; two tables give two mappings, each with the same
  // four regions.
  for (const ZoomTableSettings& table : tables) {
    ProtoWriter mapping;
    mapping.varintField(1, 1);  // tile zooms per camera zoom
    // Lists tile zooms 0 through maxTileZoom: a maxTileZoom of 3 gives 0, 1, 2, 3, and a negative
    // one gives none.
    for (int32_t zoom = 0; zoom <= table.maxTileZoom; ++zoom) {
      mapping.varintField(2, static_cast<uint64_t>(zoom));
    }
    mapping.varintField(3, kMaxCameraZoom);
    // Quarters 0 to 3 give (quarter % 2, quarter / 2) = (0,0), (1,0), (0,1), (1,1) in fields 3 and
    // 4, the four tiles of zoom 1 written in field 2.
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
      ProtoWriter region;
      for (int32_t flags : table.tileFlags) region.varintField(1, static_cast<uint64_t>(flags));
      region.varintField(2, 1);
      region.varintField(3, static_cast<uint64_t>(quarter % 2));
      region.varintField(4, static_cast<uint64_t>(quarter / 2));
      mapping.bytesField(4, region.bytes());
    }
    mapping.varintField(5, 0);  // active from camera zoom 0
    progression.bytesField(1, mapping.bytes());
  }
  progression.varintField(2, 1);  // the base zoom table is complete
  return progression.bytes();
}

}  // namespace

std::string EncodeEpochResources(const EpochResourcesSettings& settings) {
  ProtoWriter writer;
  // Casting through int64_t sign-extends a negative epoch to a ten-byte varint, the way
  // protocol-buffer int32 fields are encoded.
  writer.varintField(1, static_cast<uint64_t>(static_cast<int64_t>(settings.epoch)));
  for (const auto& [mapStyle, url] : settings.styleTables) {
    ProtoWriter mapping;
    mapping.varintField(1, static_cast<uint64_t>(static_cast<int64_t>(mapStyle)));
    mapping.bytesField(2, url);
    writer.bytesField(2, mapping.bytes());
  }
  // An empty configVersion leaves field 4 out instead of sending an empty string.
  if (!settings.configVersion.empty()) writer.bytesField(4, settings.configVersion);
  return writer.bytes();
}

ClientParametersHandler::ClientParametersHandler() : state_(std::make_shared<State>()) {}

void ClientParametersHandler::install(BraidTestServer& server) {
  // The copy holds the same shared_ptr, so the lambda keeps State alive after this object is gone
  // and sees later setter calls.
  ClientParametersHandler handler = *this;  // shares the state
  server.setMessageHandler(
      75, [handler](const std::string& message) mutable { return handler.handle(message); });
}

void ClientParametersHandler::setEpochResources(std::optional<EpochResourcesSettings> settings) {
  std::lock_guard lock(state_->mutex);
  state_->epochResources = std::move(settings);
}

void ClientParametersHandler::setUnifiedWireFormatTiles(std::optional<bool> enabled) {
  std::lock_guard lock(state_->mutex);
  state_->unifiedWireFormatTiles = enabled;
}

void ClientParametersHandler::setZoomTables(std::vector<ZoomTableSettings> tables) {
  std::lock_guard lock(state_->mutex);
  state_->zoomTables = std::move(tables);
}

size_t ClientParametersHandler::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requestCount;
}

std::string ClientParametersHandler::handle(const std::string& requestMessage) {
  // The group types the request lists (each group's type is its field 1).
  std::vector<int> asked;
  // Only field-1 entries count as groups. A group with no type field is recorded as type 0 and
  // later answered as unchanged.
  ForEachProtoField(requestMessage, [&](int field, std::string_view group, uint64_t) {
    if (field != kParameterGroupField) return;
    int type = 0;
    ForEachProtoField(group, [&](int groupField, std::string_view, uint64_t value) {
      if (groupField == kGroupTypeField) type = static_cast<int>(value);
    });
    asked.push_back(type);
  });
  std::lock_guard lock(state_->mutex);
  ++state_->requestCount;
  // A request that lists no groups gets the groups the handler has.
  if (asked.empty()) {
    if (state_->unifiedWireFormatTiles) asked.push_back(kEnableFeaturesGroupType);
    asked.push_back(kPaintGroupType);
  }
  ProtoWriter response;
  for (int type : asked) {
    // An enable-features request while the flag is unset falls to the last branch and goes back
    // unchanged. So does zoom progression with no tables.
    if (type == kEnableFeaturesGroupType && state_->unifiedWireFormatTiles) {
      ProtoWriter features;
      // Sends the flag's value, so false still writes field 40 as 0.
      features.varintField(kUnifiedWireFormatTilesField, *state_->unifiedWireFormatTiles ? 1 : 0);
      response.bytesField(kParameterGroupField,
                          Group(kEnableFeaturesGroupType, kEnableFeaturesField, features.bytes()));
    } else if (type == kPaintGroupType) {
      ProtoWriter paint;
      if (state_->epochResources) {
        paint.bytesField(kEpochResourcesField, EncodeEpochResources(*state_->epochResources));
      }
      response.bytesField(kParameterGroupField,
                          Group(kPaintGroupType, kPaintParametersField, paint.bytes()));
    } else if (type == kZoomProgressionGroupType && !state_->zoomTables.empty()) {
      response.bytesField(kParameterGroupField,
                          Group(kZoomProgressionGroupType, kZoomProgressionField,
                                ZoomProgression(state_->zoomTables)));
    } else {
      // Every other group the client holds is unchanged: its type without a hash.
      ProtoWriter unchanged;
      unchanged.varintField(kGroupTypeField, static_cast<uint64_t>(type));
      response.bytesField(kParameterGroupField, unchanged.bytes());
    }
  }
  return response.bytes();
}

}  // namespace braid_server

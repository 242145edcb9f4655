#include "tools/tile_maker/indoor_buildings.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "proto/coded_output_stream.h"
#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/point.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"
#include "proto/pb_output_stream.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/demo_style_table.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace tile_maker {
namespace {

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

// The indoor tile's own styles follow the demo's.
constexpr int32_t kStyleIndoorBackground = kDemoStyleCount;
constexpr int32_t kStyleIndoorRoom = kDemoStyleCount + 1;
constexpr uint32_t kRoomColor = 0xFF5A5A5A;
constexpr int32_t kIndoorEighthsPerPixel = 8;
constexpr int32_t kGradeIndoor = 5;

struct Corners {
  int32_t x0, y0, x1, y1;  // tile-local, x0 < x1 and y0 < y1
};

// The footprint in the tile's frame, clipped to it; none when it misses the tile.
std::optional<Corners> FootprintInTile(const IndoorBuilding& building, const TileFrame& frame,
                                       double inset = 0) {
  const LocalPoint nw = frame.Project({building.west, building.north});
  const LocalPoint se = frame.Project({building.east, building.south});
  const double dx = (se.x - nw.x) * inset, dy = (se.y - nw.y) * inset;
  Corners c{static_cast<int32_t>(std::lround(std::max(0.0, nw.x + dx))),
            static_cast<int32_t>(std::lround(std::max(0.0, nw.y + dy))),
            static_cast<int32_t>(std::lround(std::min(kTileExtent, se.x - dx))),
            static_cast<int32_t>(std::lround(std::min(kTileExtent, se.y - dy)))};
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return std::nullopt;
  return c;
}

platform::Data EncodePoints(std::initializer_list<std::pair<int32_t, int32_t>> points) {
  auto bytes = std::make_shared<PBMemoryOutputStream>();
  auto stream = KRVx_PBCodedOutputStream::streamWithOutputStream(bytes);
  for (const auto& [x, y] : points) {
    stream->writeSInt32NoTag(x);
    stream->writeSInt32NoTag(y);
  }
  stream->flush();
  return bytes->data();
}

std::shared_ptr<KRVx_TVBCAreaRenderOp> RectangleArea(const Corners& c, int32_t style) {
  auto op = KRVx_TVBCAreaRenderOp::message();
  op->setMultiZoomStyleIndex(style);
  op->setMultiZoomStyleId(DemoStyleId(style));
  op->setZGrade(kGradeIndoor);
  auto polygon = op->polygon();
  polygon->setLoopData(EncodePoints({{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}}));
  polygon->setVertexCount(4);
  for (int32_t i : {0, 1, 2, 0, 2, 3}) polygon->triangleIndexArray()->addInt32(i);
  return op;
}

std::shared_ptr<KRVx_TVINDIndoorBuildingProto> BuildingMetadata(const IndoorBuilding& building) {
  auto proto = KRVx_TVINDIndoorBuildingProto::message();
  proto->setId_p(building.id);
  for (const IndoorLevel& level : building.levels) {
    auto levelProto = KRVx_TVINDIndoorLevelProto::message();
    levelProto->setId_p(level.id);
    levelProto->enclosingBuildingArray()->addObject(PBBoxedString::make(building.id));
    levelProto->setName(level.name);
    levelProto->setShortName(level.shortName);
    levelProto->setNumberE3(level.numberE3);
    levelProto->setAverageElevationMeters(level.numberE3 / 250);
    proto->levelArray()->addObject(levelProto);
  }
  proto->setDefaultLevelIndex(building.defaultLevelIndex);
  proto->center()->setLatE7(static_cast<uint32_t>(
      static_cast<int32_t>(std::lround((building.south + building.north) / 2 * 1e7))));
  proto->center()->setLngE7(static_cast<uint32_t>(
      static_cast<int32_t>(std::lround((building.west + building.east) / 2 * 1e7))));
  return proto;
}

std::shared_ptr<KRVx_TVINDIndoorRelationProto> RelationMetadata(const IndoorBuilding& building) {
  auto relation = KRVx_TVINDIndoorRelationProto::message();
  for (const IndoorLevel& level : building.levels) {
    auto reference = KRVx_TVINDIndoorLevelReference::message();
    reference->setFeatureId(level.id);
    reference->setNumberE3(level.numberE3);
    relation->onLevelArray()->addObject(reference);
  }
  return relation;
}

std::shared_ptr<KRVx_TVBCMultiZoomStyle> IndoorStyle(int32_t index, uint32_t fillArgb) {
  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(kDemoStyleIdBase + static_cast<uint64_t>(index));
  auto key = KRVx_TVBCKeyZoom::message();
  key->setZoom(0);
  if (index == kStyleIndoorBackground) {
    key->areaStyle()->setFillColorArgb(fillArgb);
  } else {
    auto stroke = KRVx_TVBCStrokeStyle::message();
    stroke->setColorArgb(kRoomColor);
    stroke->setWidth(2 * kIndoorEighthsPerPixel);
    key->lineStyle()->strokeStyleArray()->addObject(stroke);
  }
  style->keyZoomArray()->addObject(key);
  return style;
}

}  // namespace

const IndoorLevel* IndoorBuilding::FindLevel(std::string_view levelID) const {
  for (const IndoorLevel& level : levels) {
    if (level.id == levelID) return &level;
  }
  return nullptr;
}

std::vector<IndoorBuilding> DemoIndoorBuildings() {
  IndoorBuilding hall;
  hall.id = "0x60188bfc0a1b2c3d:0x5f3e0000000000a1";
  hall.name = "Marunouchi Hall";
  hall.west = 139.7655;
  hall.east = 139.7685;
  hall.south = 35.6800;
  hall.north = 35.6822;
  hall.levels = {
      {"0x60188bfc0a1b2c3d:0x5f3e0000000000b1", "Basement", "B1", -1000, 0xFFB8C7E0},
      {"0x60188bfc0a1b2c3d:0x5f3e0000000000b2", "Ground floor", "G", 0, 0xFFF2E2C4},
      {"0x60188bfc0a1b2c3d:0x5f3e0000000000b3", "First floor", "1", 1000, 0xFFCDE6C8},
  };
  hall.defaultLevelIndex = 1;
  return {hall};
}

void AddIndoorFootprints(const std::vector<IndoorBuilding>& buildings, const TileFrame& frame,
                         KRVx_TVBCClientVectorTile* tile) {
  for (const IndoorBuilding& building : buildings) {
    const auto corners = FootprintInTile(building, frame);
    if (!corners) continue;
    auto op = RectangleArea(*corners, kStyleSettlement);
    op->setExtension(Ext::indoorBuildingMetadata(), BuildingMetadata(building));
    op->setExtension(Ext::indoorRelationMetadata(), RelationMetadata(building));
    op->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(false));
    tile->areaGroup()->areaOpArray()->addObject(op);
  }
}

std::shared_ptr<KRVx_TVBCClientVectorTile> MakeIndoorTile(
    const std::vector<IndoorBuilding>& buildings, int zoom, int x, int y,
    std::string_view levelID) {
  if (!IsServedTile(zoom, x, y)) return nullptr;
  const IndoorBuilding* building = nullptr;
  const IndoorLevel* level = nullptr;
  for (const IndoorBuilding& candidate : buildings) {
    if ((level = candidate.FindLevel(levelID))) {
      building = &candidate;
      break;
    }
  }
  if (!building) return nullptr;
  auto tile = VectorTileMaker::EmptyTileMessage(zoom, x, y);
  for (int32_t i = 0; i < kDemoStyleCount; ++i) {
    tile->multiZoomStyleTableArray()->addObject(DemoStyle(i, /*global=*/false));
  }
  tile->multiZoomStyleTableArray()->addObject(
      IndoorStyle(kStyleIndoorBackground, level->backgroundArgb));
  tile->multiZoomStyleTableArray()->addObject(IndoorStyle(kStyleIndoorRoom, 0));

  const TileFrame frame{zoom, x, y};
  const auto corners = FootprintInTile(*building, frame);
  if (!corners) return tile;
  auto background = RectangleArea(*corners, kStyleIndoorBackground);
  background->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(true));
  tile->areaGroup()->areaOpArray()->addObject(background);

  // One room in the middle of the footprint.
  if (const auto room = FootprintInTile(*building, frame, 0.3)) {
    auto line = KRVx_TVBCLineRenderOp::message();
    line->setVertexData(EncodePoints({{room->x0, room->y0}, {room->x1, room->y0},
                                      {room->x1, room->y1}, {room->x0, room->y1},
                                      {room->x0, room->y0}}));
    line->setVertexCount(5);
    line->setMultiZoomStyleIndex(kStyleIndoorRoom);
    line->setMultiZoomStyleId(DemoStyleId(kStyleIndoorRoom));
    line->setZGrade(kGradeIndoor);
    tile->lineGroup()->lineOpArray()->addObject(line);

    auto label = KRVx_TVBCLabelRenderOp::message();
    label->pointPosition()->position()->setPointData(
        EncodePoints({{(room->x0 + room->x1) / 2, (room->y0 + room->y1) / 2}}));
    auto element = KRVx_TVBCLabelElement::message();
    element->setText(level->name);
    label->primary()->elementArray()->addObject(element);
    label->primary()->setMultiZoomStyleIndex(kStyleCityLabel);
    label->primary()->setMultiZoomStyleId(DemoStyleId(kStyleCityLabel));
    label->setMultiZoomStyleIndex(kStyleCityLabel);
    label->setMultiZoomStyleId(DemoStyleId(kStyleCityLabel));
    label->setZGrade(kGradeIndoor);
    tile->labelGroup()->labelOpArray()->addObject(label);
  }
  return tile;
}

}  // namespace tile_maker

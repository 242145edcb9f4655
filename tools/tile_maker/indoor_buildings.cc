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

constexpr int32_t kIndoorEighthsPerPixel = 8;
// Z grades of the indoor features, above the base map's: the footprint, then a level's
// background, its rooms and its names.
constexpr int32_t kGradeFootprint = 5;
constexpr int32_t kGradeLevelBackground = 6;
constexpr int32_t kGradeRoom = 7;
constexpr int32_t kGradeLevelLabel = 8;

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

// A rectangle as an area op in the style of the id. A stroked one keeps the edges where the tile
// cut the shape unstroked, so that pieces of one shape in neighbouring tiles show no seam.
std::shared_ptr<KRVx_TVBCAreaRenderOp> RectangleArea(const Corners& c, int64_t styleId,
                                                     int32_t grade, bool stroked) {
  auto op = KRVx_TVBCAreaRenderOp::message();
  op->setMultiZoomStyleId(styleId);
  op->setZGrade(grade);
  auto polygon = op->polygon();
  polygon->setLoopData(EncodePoints({{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}}));
  polygon->setVertexCount(4);
  for (int32_t i : {0, 1, 2, 0, 2, 3}) polygon->triangleIndexArray()->addInt32(i);
  if (stroked) {
    op->setIsStroked(true);
    const auto extent = static_cast<int32_t>(kTileExtent);
    // Edge i runs from corner i to the next: north, east, south, west.
    const bool cut[] = {c.y0 == 0, c.x1 == extent, c.y1 == extent, c.x0 == 0};
    for (int32_t i = 0; i < 4; ++i) {
      if (cut[i]) polygon->unstrokedEdgeArray()->addInt32(i);
    }
  }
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

// The relation that ties a feature to the levels.
std::shared_ptr<KRVx_TVINDIndoorRelationProto> RelationToLevels(
    const std::vector<const IndoorLevel*>& levels) {
  auto relation = KRVx_TVINDIndoorRelationProto::message();
  for (const IndoorLevel* level : levels) {
    auto reference = KRVx_TVINDIndoorLevelReference::message();
    reference->setFeatureId(level->id);
    reference->setNumberE3(level->numberE3);
    relation->onLevelArray()->addObject(reference);
  }
  return relation;
}

// The styles of a level's floor plan, appended to the tile's own table (they are the level's,
// in no map style's table): the background in the level's colour, then the rooms' outline.
// Answers the background's id; the outline's is the next.
int64_t AddLevelStyles(const IndoorLevel& level, KRVx_TVBCClientVectorTile* tile) {
  const auto background = static_cast<int64_t>(kTileOwnStyleIdBase) +
                          static_cast<int64_t>(tile->multiZoomStyleTableArray_Count());
  for (int64_t id : {background, background + 1}) {
    auto style = KRVx_TVBCMultiZoomStyle::message();
    style->setId_p(static_cast<uint64_t>(id));
    auto key = KRVx_TVBCKeyZoom::message();
    key->setZoom(0);
    if (id == background) {
      key->areaStyle()->setFillColorArgb(level.backgroundArgb);
    } else {
      // Outlines of areas are drawn one pixel wide.
      auto stroke = KRVx_TVBCStrokeStyle::message();
      stroke->setColorArgb(kIndoorRoomOutlineColor);
      stroke->setWidth(kIndoorEighthsPerPixel);
      key->areaStyle()->strokeStyleArray()->addObject(stroke);
    }
    style->keyZoomArray()->addObject(key);
    tile->multiZoomStyleTableArray()->addObject(style);
  }
  return background;
}

// The level's floor plan, as far as it reaches the tile: its background over the footprint, the
// room in the middle and, in the tile that holds the room's centre, the level's name there.
void AddLevelPlan(const IndoorBuilding& building, const IndoorLevel& level,
                  const TileFrame& frame, KRVx_TVBCClientVectorTile* tile) {
  const auto corners = FootprintInTile(building, frame);
  if (!corners) return;
  const int64_t backgroundStyle = AddLevelStyles(level, tile);
  const auto relation = RelationToLevels({&level});

  auto background = RectangleArea(*corners, backgroundStyle, kGradeLevelBackground, true);
  background->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(true));
  background->setExtension(Ext::indoorRelationMetadata(), relation);
  tile->areaGroup()->areaOpArray()->addObject(background);

  const auto room = FootprintInTile(building, frame, kIndoorRoomInset);
  if (!room) return;
  auto roomArea = RectangleArea(*room, backgroundStyle + 1, kGradeRoom, true);
  roomArea->setExtension(Ext::indoorRelationMetadata(), relation);
  tile->areaGroup()->areaOpArray()->addObject(roomArea);

  const LocalPoint center = frame.Project(
      {(building.west + building.east) / 2, (building.south + building.north) / 2});
  if (center.x < 0 || center.y < 0 || center.x >= kTileExtent || center.y >= kTileExtent) return;
  auto label = VectorTileMaker::PointLabelOp(static_cast<int32_t>(std::lround(center.x)),
                                             static_cast<int32_t>(std::lround(center.y)),
                                             level.name, kStyleCityLabel);
  label->setZGrade(kGradeLevelLabel);
  label->setExtension(Ext::indoorRelationLabelMetadata(), relation);
  tile->labelGroup()->labelOpArray()->addObject(label);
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

void AddIndoorBuildings(const std::vector<IndoorBuilding>& buildings, const TileFrame& frame,
                        KRVx_TVBCClientVectorTile* tile) {
  for (const IndoorBuilding& building : buildings) {
    const auto corners = FootprintInTile(building, frame);
    if (!corners) continue;
    // The footprint belongs to every level: the base map leaves it out, and a level drawn from
    // the base tiles lies over it.
    std::vector<const IndoorLevel*> levels;
    for (const IndoorLevel& level : building.levels) levels.push_back(&level);
    auto op = RectangleArea(*corners, DemoStyleId(kStyleSettlement), kGradeFootprint, false);
    op->setExtension(Ext::indoorBuildingMetadata(), BuildingMetadata(building));
    op->setExtension(Ext::indoorRelationMetadata(), RelationToLevels(levels));
    op->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(false));
    tile->areaGroup()->areaOpArray()->addObject(op);
    const auto index = static_cast<size_t>(building.defaultLevelIndex);
    if (index < building.levels.size()) AddLevelPlan(building, building.levels[index], frame, tile);
  }
}

bool IsServedIndoorTile(int zoom, int x, int y) {
  return IsServedTile(zoom, x, y, kMaxIndoorZoom);
}

std::shared_ptr<KRVx_TVBCClientVectorTile> MakeIndoorTile(
    const std::vector<IndoorBuilding>& buildings, int zoom, int x, int y,
    std::string_view levelID) {
  if (!IsServedIndoorTile(zoom, x, y)) return nullptr;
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
  AddLevelPlan(*building, *level, TileFrame{zoom, x, y}, tile.get());
  return tile;
}

}  // namespace tile_maker

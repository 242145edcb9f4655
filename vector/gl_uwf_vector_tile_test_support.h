#pragma once

// Test support (included by tests only): small synthetic vector tiles for the GL vector tile,
// written with the project's message classes and read back through the vector tile reader.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/pb_mutable_array.h"
#include "platform/foundation/run_loop.h"
#include "renderer/gl_render_test_support.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile_test_support.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_test_resources.h"

namespace gl_tile_test {

using vector_tile_test::Local;

// Tile-local units of the synthetic tiles: resolution 1 puts 4,096 of them across a tile.
inline constexpr int32_t kTileUnits = 4096;

// The tile most tests build: zoom 14 at the middle of the world.
inline constexpr int32_t kZoom = 14;
inline constexpr int32_t kX = 8192;
inline constexpr int32_t kY = 8191;

// Where the reader puts a tile-local point: local y runs from the north edge down.
inline krvcore::model::Point2D WorldOf(const KRVTileCoords& coords, Local at) {
  return coords.convertLocalPoint2DToWorld({at.first, kTileUnits - at.second});
}

inline Local LocalOf(const KRVTileCoords& coords, krvcore::model::Point2D world) {
  const krvcore::model::Point2D local = coords.convertWorldPoint2DToLocal(world);
  return {local.x, kTileUnits - local.y};
}

inline std::shared_ptr<KRVx_TVBCLabelGroup> LabelGroup(const char* text) {
  auto group = KRVx_TVBCLabelGroup::message();
  auto element = KRVx_TVBCLabelElement::message();
  element->setText(text);
  group->elementArray()->addObject(element);
  return group;
}

// One key zoom at 1 (so that every tile zoom sees the style) of the given kind.
inline std::shared_ptr<KRVx_TVBCMultiZoomStyle> MultiZoomStyle(uint64_t id) {
  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(id);
  auto keyZoom = KRVx_TVBCKeyZoom::message();
  keyZoom->setZoom(1);
  style->keyZoomArray()->addObject(keyZoom);
  return style;
}

inline std::shared_ptr<KRVx_TVBCKeyZoom> KeyZoom(const KRVx_TVBCMultiZoomStyle& style) {
  return std::static_pointer_cast<KRVx_TVBCKeyZoom>(style.keyZoomArray()->objectAtIndex(0));
}

inline std::shared_ptr<KRVx_TVBCStrokeStyle> StrokeStyle(uint32_t argb, int32_t widthEighths) {
  auto stroke = KRVx_TVBCStrokeStyle::message();
  stroke->setColorArgb(argb);
  stroke->setWidth(widthEighths);
  return stroke;
}

inline std::shared_ptr<KRVx_TVBCMultiZoomStyle> LineStyle(uint64_t id, uint32_t argb,
                                                          int32_t widthEighths) {
  auto style = MultiZoomStyle(id);
  KeyZoom(*style)->lineStyle()->strokeStyleArray()->addObject(StrokeStyle(argb, widthEighths));
  return style;
}

inline std::shared_ptr<KRVx_TVBCMultiZoomStyle> AreaStyle(uint64_t id, uint32_t fill,
                                                          int32_t zPlane = 0) {
  auto style = MultiZoomStyle(id);
  auto area = KeyZoom(*style)->areaStyle();
  area->setFillColorArgb(fill);
  area->setZPlane(zPlane);
  return style;
}

inline std::shared_ptr<KRVx_TVBCMultiZoomStyle> VolumeStyle(uint64_t id, uint32_t fill) {
  auto style = MultiZoomStyle(id);
  KeyZoom(*style)->volumeStyle()->setFillColorArgb(fill);
  return style;
}

inline std::shared_ptr<KRVx_TVBCMultiZoomStyle> ShaderStyle(uint64_t id) {
  auto style = MultiZoomStyle(id);
  KeyZoom(*style)->shaderOpStyle();
  return style;
}

inline std::shared_ptr<KRVx_TVBCMultiZoomStyle> LabelStyle(uint64_t id) {
  auto style = MultiZoomStyle(id);
  KeyZoom(*style)->labelStyle();
  return style;
}

// An empty tile message at the coordinates, with tile-local resolution 1.
inline std::shared_ptr<KRVx_TVBCClientVectorTile> TileMessage(int32_t zoom, int32_t x, int32_t y) {
  auto tile = KRVx_TVBCClientVectorTile::message();
  tile->coords()->setZoom(zoom);
  tile->coords()->setX(x);
  tile->coords()->setY(y);
  tile->setTileOptions(vector_tile_test::Options(1, 1));
  return tile;
}

inline std::shared_ptr<KRVx_TVBCPolyPolygon> Rectangle(Local low, Local high) {
  auto polygon = KRVx_TVBCPolyPolygon::message();
  polygon->setLoopData(vector_tile_test::VarIntPoints(
      {low, {high.first, low.second}, high, {low.first, high.second}}));
  for (int32_t i : {0, 1, 2, 0, 2, 3}) polygon->triangleIndexArray()->addInt32(i);
  return polygon;
}

inline std::shared_ptr<KRVx_TVBCAreaRenderOp> AreaOp(int32_t styleIndex, Local low, Local high) {
  auto op = KRVx_TVBCAreaRenderOp::message();
  op->setPolygon(Rectangle(low, high));
  op->setMultiZoomStyleIndex(styleIndex);
  return op;
}

// One extruded footprint from minZ to maxZ.
inline std::shared_ptr<KRVx_TVBCVolumeRenderOp> BuildingOp(int32_t styleIndex, Local low,
                                                           Local high, int32_t minZ,
                                                           int32_t maxZ) {
  auto op = KRVx_TVBCVolumeRenderOp::message();
  op->setMultiZoomStyleIndex(styleIndex);
  auto footprint = KRVx_TVBCExtrudedArea::message();
  footprint->setComponent(Rectangle(low, high));
  footprint->setMinZ(minZ);
  footprint->setMaxZ(maxZ);
  op->extrudedAreaArray()->addObject(footprint);
  return op;
}

// Water of a shader type drawn from the polygon's coverage, blurred by the radius.
inline std::shared_ptr<KRVx_TVBCShaderRenderOp> WaterOp(int32_t styleIndex, int32_t type,
                                                        Local low, Local high) {
  auto op = KRVx_TVBCShaderRenderOp::message();
  op->waterShaderData()->setType(static_cast<KRVx_TVBCWaterShaderData_ShaderType>(type));
  op->waterShaderData()->setCoverage(Rectangle(low, high));
  op->waterShaderData()->setBlurRadius(4);
  op->setMultiZoomStyleIndex(styleIndex);
  return op;
}

inline std::shared_ptr<KRVx_TVBCLineRenderOp> LineOp(int32_t styleIndex,
                                                     std::initializer_list<Local> points) {
  auto op = KRVx_TVBCLineRenderOp::message();
  op->setVertexData(vector_tile_test::VarIntPoints(points));
  op->setMultiZoomStyleIndex(styleIndex);
  return op;
}

// A point of interest named by (cell, fingerprint), from the render op with the given index.
inline std::shared_ptr<KRVx_TVBCLabelRenderOp> PointOfInterestOp(int32_t styleIndex, Local at,
                                                                 uint64_t opIndex,
                                                                 uint64_t fingerprint,
                                                                 const char* name = "Cafe") {
  using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;
  auto op = KRVx_TVBCLabelRenderOp::message();
  op->pointPosition()->position()->setPointData(vector_tile_test::VarIntPoints({at}));
  op->setPrimary(LabelGroup(name));
  op->setMultiZoomStyleIndex(styleIndex);
  op->setBaseTileOpId(opIndex);
  if (fingerprint != 0) {
    auto interactivity = KRVx_TVBCInteractivityMetadata::message();
    interactivity->setCellId(0x11);
    interactivity->setFprint(fingerprint);
    op->setExtension(Ext::interactivityMetadataForLabel(), interactivity);
  }
  return op;
}

// A line label of one line along the tile's north edge.
inline std::shared_ptr<KRVx_TVBCLabelRenderOp> LineLabelOp(int32_t styleIndex, uint64_t opIndex) {
  auto op = KRVx_TVBCLabelRenderOp::message();
  op->linePosition()->setVertexData(vector_tile_test::VarIntPoints({{0, 0}, {500, 0}}));
  op->setPrimary(LabelGroup("Main St"));
  op->setMultiZoomStyleIndex(styleIndex);
  op->setBaseTileOpId(opIndex);
  return op;
}

inline std::shared_ptr<KRVVectorTile> Read(const KRVx_TVBCClientVectorTile& message,
                                           std::shared_ptr<KRVTileType> type = KRVTileTypeBase(),
                                           int64_t validationTime = 1000, int32_t edition = 7,
                                           int32_t perTileEpoch = -1) {
  return KRVVectorTile::unpackedWithTileCoords(
      vector_tile_test::Coords(message.coords()->zoom(), message.coords()->x(),
                               message.coords()->y()),
      nullptr, vector_tile_test::Record(message, edition, perTileEpoch), false, 0,
      std::move(type), validationTime);
}

// A GL context on Mesa and the tile resources of one map drawn in it.
struct GLTileFixture {
  renderer_gl_test::ScopedKRVContext context;
  std::shared_ptr<KRVGLTileResources> resources = std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder()),
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main()));
  const KRVVectorMapSharedResources& shared() const { return *resources->sharedResources(); }
};

}  // namespace gl_tile_test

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
#include "tiles/tile_type.h"
#include "tiles/vector_tile_test_support.h"

namespace gl_tile_test {

using vector_tile_test::Local;

// Tile-local units of the synthetic tiles: resolution 1 puts 4,096 of them across a tile.
inline constexpr int32_t kTileUnits = 4096;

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
  auto group = KRVx_TVBCLabelGroup::message();
  auto element = KRVx_TVBCLabelElement::message();
  element->setText(name);
  group->elementArray()->addObject(element);
  op->setPrimary(group);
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

}  // namespace gl_tile_test

// A client vector tile written by our generated classes, read back by protobufjs from the same
// schemas: protobufjs must decode every field, extensions included, and write the same bytes.

#include <doctest/doctest.h>

#include <string>

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/pb_test_support.h"

namespace {

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

// Runs the protobufjs checker over the vector tile schemas (and, through them, their imports).
std::string RunTileCheck(const std::string& command, const std::string& argument, bool* ok) {
  // The extensions schema is passed together with the tile schema in one space-separated list, so
  // the checker knows the roadMetadata extension set on the line op.
  return PBTestRunMessageCheck(
      command, "krv.tvbc.ClientVectorTile", argument, ok,
      "proto/messages/client_vector_tile.proto proto/messages/client_vector_tile_extensions.proto");
}

// Builds one tile that reaches every field the decode check looks for: nested coordinates, a
// scalar, bytes, a repeated int32, an extension set on a line op, and label text three messages
// deep inside repeated groups.
std::shared_ptr<KRVx_TVBCClientVectorTile> SmallTile() {
  auto tile = KRVx_TVBCClientVectorTile::message();
  tile->coords()->setZoom(14);
  tile->coords()->setX(8190);
  tile->coords()->setY(5447);
  tile->setMajorEpoch(3);

  auto road = KRVx_TVBCLineRenderOp::message();
  road->setVertexData(PBTestBytes({1, 2, 3, 4}));
  // The value 2 fits in a one-byte varint and 300 needs two, so the packed record holds values of
  // different lengths.
  road->vertexBreakArray()->addInt32(2);
  road->vertexBreakArray()->addInt32(300);
  auto roadMetadata = KRVx_TVBCRoadwiseRoadMetadata::message();
  roadMetadata->setName("Ring Road");
  roadMetadata->setPriority(4);
  road->setExtension(Ext::roadMetadata(), roadMetadata);
  tile->lineGroup()->lineOpArray()->addObject(road);

  auto area = KRVx_TVBCAreaRenderOp::message();
  // protobufjs writes bytes fields as base64 in its JSON, so these two bytes 0x09 0x09 appear in
  // the decode check as "CQk=".
  area->polygon()->setLoopData(PBTestBytes({9, 9}));
  tile->areaGroup()->areaOpArray()->addObject(area);

  auto label = KRVx_TVBCLabelRenderOp::message();
  auto element = KRVx_TVBCLabelElement::message();
  element->setText("Main St");
  label->primary()->elementArray()->addObject(element);
  tile->labelGroup()->labelOpArray()->addObject(label);
  return tile;
}

}  // namespace

TEST_CASE("A client vector tile from our writer decodes and re-encodes unchanged in protobufjs") {
  platform::Data ours = SmallTile()->data();
  REQUIRE(ours.size() > 0);

  bool ok = false;
  // protobufjs decodes the hex and encodes it again; the output must match our bytes exactly, so
  // protobufjs has to write the fields in the same order and keep the extension.
  std::string again = RunTileCheck("roundtrip", ours.hexString(), &ok);
  REQUIRE(ok);
  CHECK(again == ours.hexString());

  // The same ok flag is reused. The decode output is JSON text that is searched by substring, so
  // key order and any extra keys do not matter.
  std::string json = RunTileCheck("decode", ours.hexString(), &ok);
  REQUIRE(ok);
  CAPTURE(json);
  CHECK(json.find(R"("coords":{"zoom":14,"x":8190,"y":5447})") != std::string::npos);
  CHECK(json.find(R"("majorEpoch":3)") != std::string::npos);
  CHECK(json.find(R"("vertexBreak":[2,300])") != std::string::npos);
  // An extension field appears under its fully qualified name, with a leading dot, rather than as
  // a plain field of the line op.
  CHECK(json.find(R"(".krv.tvbc.roadMetadata":{)") != std::string::npos);
  CHECK(json.find(R"("name":"Ring Road")") != std::string::npos);
  CHECK(json.find(R"("loopData":"CQk=")") != std::string::npos);
  CHECK(json.find(R"("text":"Main St")") != std::string::npos);
}

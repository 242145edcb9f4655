// Water shaders and stripified meshes of a synthetic tile, written with the project's own message
// classes and read back through the vector tile reader.

#include <doctest/doctest.h>

#include <cmath>

#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"
#include "proto/pb_test_support.h"
#include "tiles/model_style.h"
#include "tiles/shader.h"
#include "tiles/stripified_mesh.h"
#include "tiles/vector_tile_test_support.h"

namespace shader_and_mesh_cases {

using namespace vector_tile_test;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

namespace {

// Coverage for the water ops: one triangle whose indices 0, 1, 2 name the three loop points, so a
// covered shader reads back one triangle list holding one triangle.
std::shared_ptr<KRVx_TVBCPolyPolygon> MeshTriangle() {
  auto polygon = KRVx_TVBCPolyPolygon::message();
  polygon->setLoopData(VarIntPoints({{0, 0}, {64, 0}, {64, 64}}));
  for (int32_t i : {0, 1, 2}) polygon->triangleIndexArray()->addInt32(i);
  return polygon;
}

// The type is cast straight into the shader-type enum. The two rasters are 3 and 2 bytes long,
// which the description reports as dataLengths (3,2).
std::shared_ptr<KRVx_TVBCShaderRenderOp> WaterOp(int32_t type, bool coverage) {
  auto op = KRVx_TVBCShaderRenderOp::message();
  op->waterShaderData()->setType(static_cast<KRVx_TVBCWaterShaderData_ShaderType>(type));
  op->waterShaderData()->rasterArray()->addObject(PBBoxedData::make(platform::Data::fromString("abc")));
  op->waterShaderData()->rasterArray()->addObject(PBBoxedData::make(platform::Data::fromString("de")));
  op->waterShaderData()->setBlurRadius(12);
  if (coverage) op->waterShaderData()->setCoverage(MeshTriangle());
  op->setZGrade(5);
  op->setMultiZoomStyleId(77);
  return op;
}

// Twelve vertices (x, y, height), varint encoded.
platform::Data TwelveVertices() {
  // Vertex i is (i, 2i, 10), each value zigzag encoded; with twelve vertices, indices 0 to 11 are
  // valid and 12 is the first that names none.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 12; ++i) {
    for (int32_t v : {i, i * 2, 10}) AppendZigZag(v, &bytes);
  }
  return platform::Data(std::move(bytes));
}

// Strip, break and edge indices go in exactly as given, so malformed meshes can be built. The
// normal data is a two-byte marker: its presence sets smooth shading and nothing decodes it. Every
// op gets base tile op id 31, which reads back as the server render op index.
std::shared_ptr<KRVx_TVBCVolumeRenderOp> MeshOp(std::initializer_list<int32_t> strip,
                                                std::initializer_list<int32_t> breaks,
                                                std::initializer_list<int32_t> edges,
                                                bool normals, bool indoor) {
  auto op = KRVx_TVBCVolumeRenderOp::message();
  auto mesh = op->mesh();
  mesh->setVertexData(TwelveVertices());
  for (int32_t i : strip) mesh->triangleStripDataArray()->addInt32(i);
  for (int32_t b : breaks) mesh->triangleStripBreakArray()->addInt32(b);
  for (int32_t e : edges) mesh->edgeIndexArray()->addInt32(e);
  if (normals) mesh->setVertexNormalData(platform::Data::fromString("nn"));
  if (indoor) op->setExtension(Ext::hasIndoorContent(), PBBoxedNumber::make(true));
  op->setBaseTileOpId(31);
  return op;
}

// Water shaders of types 1, 2 and 1 (the last without coverage), a shader op without water data,
// and volume meshes: one with breaks [4, 7], a two-index strip, and four malformed ones.
std::shared_ptr<KRVx_TVBCClientVectorTile> SyntheticTile() {
  auto message = KRVx_TVBCClientVectorTile::message();
  message->coords()->setZoom(14);
  message->coords()->setX(8190);
  message->coords()->setY(5447);
  message->setTileOptions(Options(1, 1));
  auto shaders = message->shaderGroup()->shaderOpArray();
  shaders->addObject(WaterOp(1, true));
  shaders->addObject(WaterOp(2, true));
  shaders->addObject(WaterOp(1, false));
  shaders->addObject(KRVx_TVBCShaderRenderOp::message());  // no water data: dropped
  auto volumes = message->volumeGroup()->volumeOpArray();
  // Ten indices split at 4 and 7 give strips [0..3], [4..6] and [7..9] of 4, 3 and 3 indices; the
  // four edge indices make two edges.
  volumes->addObject(MeshOp({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {4, 7}, {0, 1, 1, 2}, true, true));
  // Two indices and no breaks: one strip that yields no triangle.
  volumes->addObject(MeshOp({0, 1}, {}, {}, false, false));
  volumes->addObject(MeshOp({0, 1, 2, 3, 4, 5}, {4, 2}, {}, false, false));  // breaks out of order
  volumes->addObject(MeshOp({0, 1, 2, 3}, {2, 9}, {}, false, false));        // break past the data
  volumes->addObject(MeshOp({0, 1, 12}, {}, {}, false, false));              // index past vertices
  volumes->addObject(MeshOp({0, 1, 2}, {}, {0, 40}, false, false));          // edge past vertices
  return message;
}

// Wraps the encoded message as a record and unpacks it for the tile coordinates the message
// carries; a null result fails the REQUIRE in the test.
std::shared_ptr<KRVVectorTile> ReadTile(const KRVx_TVBCClientVectorTile& message) {
  return KRVVectorTile::unpackedWithTileCoords(Coords(14, 8190, 5447), nullptr, Record(message),
                                               false, 0, KRVTileTypeBase(), 1000, {});
}

}  // namespace

TEST_CASE("Shader ops become water shaders and volume meshes stripified meshes") {
  auto message = SyntheticTile();
  auto tile = ReadTile(*message);
  REQUIRE(tile != nullptr);
  std::vector<const KRVShader*> water;
  std::vector<const KRVStripifiedMesh*> meshes;
  for (const auto& feature : tile->features()) {
    if (feature->type() == KRVFeatureTypeShader) water.push_back(static_cast<const KRVShader*>(feature.get()));
    if (feature->type() == KRVFeatureTypeStripifiedMesh) {
      meshes.push_back(static_cast<const KRVStripifiedMesh*>(feature.get()));
    }
  }
  // Three, not four: the shader op without water data yields no feature.
  REQUIRE(water.size() == 3);
  CHECK(water[0]->shaderType() == 1);
  CHECK(water[0]->triangleLists().size() == 1);
  CHECK(water[0]->triangleLists()[0].triangles().size() == 1);
  CHECK(water[0]->blurRadius() == 12);
  CHECK(water[0]->numberOfDatas() == 2);
  // Index 1 is the second raster, two bytes long; index 2 is past the two entries and gives null.
  CHECK(water[0]->shaderDataAtIndex(1)->size() == 2);
  CHECK(water[0]->shaderDataAtIndex(2) == nullptr);
  CHECK(water[0]->renderOpInfo().zGrade() == 5);
  // The styling id pairs the op's multi-zoom style id with the shader style type.
  CHECK(water[0]->stylingID() == krvcore::model::StyleID{77, KRVStyleTypeShader});
  // Type 2 covers no area of its own but keeps its rasters and blur radius.
  CHECK(water[1]->triangleLists()[0].triangles().empty());
  CHECK(water[1]->numberOfDatas() == 2);
  // The third op had no coverage; it still reads back with one triangle list, an empty one.
  CHECK(water[2]->triangleLists()[0].triangles().empty());
  CHECK(water[0]->description().find("dataLengths: (3,2)") != std::string::npos);

  // Of the six volume ops only the first two unpack; the other four are refused.
  REQUIRE(meshes.size() == 2);
  const KRVStripifiedMesh& mesh = *meshes[0];
  CHECK(mesh.vertices().size() == 12);
  REQUIRE(mesh.strips().size() == 3);
  CHECK(mesh.strips()[0]->count() == 4);
  CHECK(mesh.strips()[1]->count() == 3);
  CHECK(mesh.strips()[2]->count() == 3);
  // The second strip begins at strip-data position 4, whose value is also 4.
  CHECK(mesh.strips()[1]->int32AtIndex(0) == 4);
  // Each strip gives its count minus two triangles: 2 + 1 + 1 = 4.
  CHECK(mesh.numberOfTriangles() == 4);
  CHECK(mesh.numberOfEdges() == 2);
  CHECK(mesh.hasIndoorData());
  CHECK(mesh.isSmoothShaded());
  // Smooth shading comes from the presence of normal data, but the reader stores no normals.
  CHECK(mesh.normals().empty());
  CHECK(mesh.renderOpInfo().serverRenderOpIndex() == 31);
  // A strip of fewer than three indices makes no triangle.
  CHECK(meshes[1]->numberOfTriangles() == 0);
  CHECK_FALSE(meshes[1]->hasIndoorData());
  CHECK_FALSE(meshes[1]->isSmoothShaded());
}

// a = 0 gives theta = -pi and e = 128 gives phi = 0, so the vector is (0, 0, -1) up to rounding. a
// = 128 makes theta pi/255, about 0.012, so z is just under 1; e = 255 makes phi 127/255 pi, so y
// is just under 1.
TEST_CASE("Packed normals") {
  using krvcore::model::stripified_mesh::NormalVector;
  const auto down = NormalVector{0, 128}.GetVector();
  CHECK(down.x == doctest::Approx(0).epsilon(1e-6));
  CHECK(down.y == doctest::Approx(0).epsilon(1e-6));
  CHECK(down.z == doctest::Approx(-1));
  const auto up = NormalVector{128, 128}.GetVector();
  CHECK(up.z == doctest::Approx(1).epsilon(0.001));
  CHECK(NormalVector{0, 255}.GetVector().y == doctest::Approx(1).epsilon(0.001));
}

// Re-encoding the protobufjs decoding must give back the same hex, and the decoded JSON must hold
// the written values.
TEST_CASE("The synthetic tile's bytes decode in protobufjs to the values written") {
  const platform::Data bytes = SyntheticTile()->data();
  auto check = [&](const std::string& command, bool* ok) {
    return PBTestRunMessageCheck(command, "krv.tvbc.ClientVectorTile", bytes.hexString(), ok,
                                 "proto/messages/client_vector_tile.proto "
                                 "proto/messages/client_vector_tile_extensions.proto");
  };
  bool ok = false;
  CHECK(check("roundtrip", &ok) == bytes.hexString());
  REQUIRE(ok);
  const std::string json = check("decode", &ok);
  REQUIRE(ok);
  CAPTURE(json);
  auto count = [&json](const std::string& text) {
    size_t n = 0;
    // Each search restarts one past the last hit, so overlapping occurrences count too.
    for (size_t at = json.find(text); at != std::string::npos; at = json.find(text, at + 1)) ++n;
    return n;
  };
  CHECK(json.find(R"("coords":{"zoom":14,"x":8190,"y":5447})") != std::string::npos);
  // Three water shaders with their two data entries, blur radius, grade and style.
  CHECK(count(R"("waterShaderData":{"type":1,"raster":["YWJj","ZGU="])") == 2);
  CHECK(count(R"("waterShaderData":{"type":2,"raster":["YWJj","ZGU="])") == 1);
  CHECK(count(R"("blurRadius":12)") == 3);
  // Two, since the third water op was built without coverage.
  CHECK(count(R"("coverage":{"loopData":"AACAAQCAAYAB","triangleIndex":[0,1,2]})") == 2);
  CHECK(count(R"("zGrade":5,"multiZoomStyleId":"77")") == 3);
  // The meshes: strip data, breaks and edges as written, the indoor extension on the first.
  CHECK(json.find(R"("triangleStripData":[0,1,2,3,4,5,6,7,8,9],"edgeIndex":[0,1,1,2],)"
                  R"("triangleStripBreak":[4,7]})") != std::string::npos);
  CHECK(json.find(R"("vertexNormalData":"bm4=")") != std::string::npos);
  CHECK(json.find(R"("triangleStripData":[0,1,12]})") != std::string::npos);
  // All six volume ops carry the id, the ones the reader refuses included, since only the bytes
  // are checked here.
  CHECK(count(R"("baseTileOpId":"31")") == 6);
  CHECK(count(R"(".krv.tvbc.hasIndoorContent":true)") == 1);
}

}  // namespace shader_and_mesh_cases

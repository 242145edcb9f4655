// A synthetic tile with every kind of feature decodes into the features, world coordinates,
// styles and labels it describes; bad records and bad values lose their tile or their feature.

#include <doctest/doctest.h>

#include <algorithm>
#include <random>

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/pb_mutable_array.h"
#include "tiles/area.h"
#include "tiles/building.h"
#include "tiles/line_label.h"
#include "tiles/point_of_interest.h"
#include "tiles/raster.h"
#include "tiles/road.h"
#include "tiles/style_table.h"
#include "tiles/vector_tile_test_support.h"

namespace vector_tile_reader_cases {

using namespace vector_tile_test;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;
using krvcore::model::Point2D;
using krvcore::model::StyleID;

namespace {

// Every case reads tiles for these coordinates. CityTile embeds the same ones, so the coordinate
// check passes.
constexpr int32_t kZoom = 14;
constexpr int32_t kX = 8190;
constexpr int32_t kY = 5447;

// Builds one style with a single key zoom at 10. The park looks this style up at zoom 14 and still
// gets this fill.
std::shared_ptr<KRVx_TVBCMultiZoomStyle> AreaStyle(uint64_t id, uint32_t fill) {
  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(id);
  auto keyZoom = KRVx_TVBCKeyZoom::message();
  keyZoom->setZoom(10);
  keyZoom->areaStyle()->setFillColorArgb(fill);
  style->keyZoomArray()->addObject(keyZoom);
  return style;
}

// Creates one element per text, in the given order.
std::shared_ptr<KRVx_TVBCLabelGroup> Group(std::initializer_list<const char*> texts) {
  auto group = KRVx_TVBCLabelGroup::message();
  for (const char* text : texts) {
    auto element = KRVx_TVBCLabelElement::message();
    element->setText(text);
    group->elementArray()->addObject(element);
  }
  return group;
}

// A size-by-size square: four loop vertices and two triangles, 0-1-2 and 0-2-3, which share the
// diagonal from vertex 0 to vertex 2.
std::shared_ptr<KRVx_TVBCPolyPolygon> Square(int32_t size) {
  auto polygon = KRVx_TVBCPolyPolygon::message();
  polygon->setLoopData(VarIntPoints({{0, 0}, {size, 0}, {size, size}, {0, size}}));
  for (int32_t i : {0, 1, 2, 0, 2, 3}) polygon->triangleIndexArray()->addInt32(i);
  return polygon;
}

// One op of every kind, plus ops that must be dropped.
std::shared_ptr<KRVx_TVBCClientVectorTile> CityTile() {
  auto tile = KRVx_TVBCClientVectorTile::message();
  tile->coords()->setZoom(kZoom);
  tile->coords()->setX(kX);
  tile->coords()->setY(kY);
  // The second value is the vertex resolution. 1 is the lowest value the reader accepts, and the
  // bad-record cases change it to 0 and 7.
  tile->setTileOptions(Options(1, 1));
  // The reader keeps only the low two bits, so the tile reports 3.
  tile->setAttributes(7);
  tile->setMajorEpoch(12);
  tile->multiZoomStyleTableArray()->addObject(AreaStyle(101, 0xFF00FF00));

  auto raster = KRVx_TVBCRasterRenderOp::message();
  raster->setImageData(platform::Data::fromString("png bytes"));
  tile->rasterGroup()->rasterOpArray()->addObject(raster);

  auto park = KRVx_TVBCAreaRenderOp::message();
  park->setPolygon(Square(100));
  park->setIsStroked(true);
  // Index 0 names the style added above, which has id 101.
  park->setMultiZoomStyleIndex(0);
  park->setZGrade(3);
  park->setZWithinGrade(9);
  tile->areaGroup()->areaOpArray()->addObject(park);

  auto broken = KRVx_TVBCAreaRenderOp::message();
  broken->setPolygon(Square(10));
  broken->polygon()->triangleIndexArray()->addInt32(40);  // past the vertices, and 7 indices
  tile->areaGroup()->areaOpArray()->addObject(broken);

  auto indoor = KRVx_TVBCAreaRenderOp::message();
  indoor->setPolygon(Square(20));
  auto building = KRVx_TVINDIndoorBuildingProto::message();
  building->setId_p("0x11:0x22");
  // The indoor building metadata makes this area an indoor building, and the test reads its server
  // id back from this string.
  indoor->setExtension(Ext::indoorBuildingMetadata(), building);
  indoor->setExtension(Ext::isIndoorLevelBackground(), PBBoxedNumber::make(false));
  tile->areaGroup()->areaOpArray()->addObject(indoor);

  auto cover = KRVx_TVBCAreaRenderOp::message();
  // A full-coverage area with no polygon. The test expects two triangles' worth of indices, which
  // is six.
  cover->setIsFullCoverage(true);
  cover->setMultiZoomStyleId(555);
  tile->areaGroup()->areaOpArray()->addObject(cover);

  auto volume = KRVx_TVBCVolumeRenderOp::message();
  // The base op id comes back as the building's server render-op index.
  volume->setBaseTileOpId(77);
  volume->setMultiZoomStyleId(404);
  volume->setExtension(Ext::hasIndoorContent(), PBBoxedNumber::make(true));
  auto tower = KRVx_TVBCExtrudedArea::message();
  tower->setComponent(Square(8));
  tower->setMinZ(8);
  tower->setMaxZ(40);
  volume->extrudedAreaArray()->addObject(tower);
  volume->extrudedAreaArray()->addObject(KRVx_TVBCExtrudedArea::message());  // no vertices
  tile->volumeGroup()->volumeOpArray()->addObject(volume);

  auto road = KRVx_TVBCLineRenderOp::message();
  road->setVertexData(VarIntPoints({{0, 0}, {50, 0}, {50, 50}}));
  // A break after vertex 2 splits the three vertices into two lines: (0,0)-(50,0) and (50,50).
  road->vertexBreakArray()->addInt32(2);
  road->setStartCap(KRVx_TVBCLineRenderOp_CapShape(3));
  auto roadMetadata = KRVx_TVBCRoadwiseRoadMetadata::message();
  roadMetadata->setPriority(4);
  roadMetadata->setAttributes(9);
  // With this metadata, on a base tile at zoom 14, the op decodes as a road rather than a line.
  road->setExtension(Ext::roadMetadata(), roadMetadata);
  tile->lineGroup()->lineOpArray()->addObject(road);

  auto rail = KRVx_TVBCLineRenderOp::message();
  rail->setVertexData(VarIntPoints({{1, 1}, {2, 2}}));
  // Without road metadata, the same kind of op stays a plain line.
  tile->lineGroup()->lineOpArray()->addObject(rail);
  tile->lineGroup()->lineOpArray()->addObject(KRVx_TVBCLineRenderOp::message());  // no vertices

  auto street = KRVx_TVBCLabelRenderOp::message();
  street->linePosition()->setVertexData(VarIntPoints({{0, 0}, {50, 0}}));
  street->linePosition()->setAnchor(KRVx_TVBCPolylineLabelPosition_Anchor(3));
  // The test expects 2.0 and -0.5 for these two offsets, an eighth of each value.
  street->linePosition()->setAnchorOffset(16);
  street->linePosition()->setOrthogonalOffset(-4);
  street->setPrimary(Group({"Main St"}));
  // Twelve eighths is one and a half zooms past 14. The test expects min zoom 15 with the
  // after-half-zoom flag set.
  street->setMinAdditionalZoomEighths(12);
  street->setAttributes(4);
  street->setBaseTileOpId(5);
  tile->labelGroup()->labelOpArray()->addObject(street);

  auto cafe = KRVx_TVBCLabelRenderOp::message();
  cafe->pointPosition()->position()->setPointData(VarIntPoints({{30, 40}}));
  cafe->setPrimary(Group({"Cafe"}));
  cafe->setSecondary(Group({"Open"}));
  // This is above the rank the test reads back; the cafe reports 32767.
  cafe->setRank(40000);
  cafe->setAttributes(3);
  cafe->setMultiZoomStyleId(303);
  auto interactivity = KRVx_TVBCInteractivityMetadata::message();
  interactivity->setCellId(0x11);
  interactivity->setFprint(0x99);
  interactivity->setIsSearchResult(true);
  cafe->setExtension(Ext::interactivityMetadataForLabel(), interactivity);
  tile->labelGroup()->labelOpArray()->addObject(cafe);
  tile->labelGroup()->labelOpArray()->addObject(KRVx_TVBCLabelRenderOp::message());  // no position

  for (const char* name : {"A", "A"}) {
    auto provider = KRVx_TVBCProvider::message();
    provider->setDescription_p(name);
    tile->providerTable()->providerArray()->addObject(provider);
  }
  // One edit names two base ops. The tile ends up with two modifiers, the second of them for op
  // 42.
  auto edit = KRVx_TVBCRenderOpDiff::message();
  edit->setType(KRVx_TVBCRenderOpDiff_DiffType(1));
  edit->baseTileOpIdArray()->addUInt64(41);
  edit->baseTileOpIdArray()->addUInt64(42);
  tile->editArray()->addObject(edit);
  return tile;
}

// By default this reads a network record at offset 0, with no cipher, as a base tile, with
// validation time 1000, for the fixed coordinates.
std::shared_ptr<KRVVectorTile> ReadVectorTile(
    const platform::Data& record, bool tileStore = false, int32_t offset = 0,
    const KRVVectorTileReaderOptions& options = {},
    std::shared_ptr<KRVTileType> type = KRVTileTypeBase()) {
  return KRVVectorTile::unpackedWithTileCoords(Coords(kZoom, kX, kY), nullptr, record, tileStore,
                                               offset, std::move(type), 1000, options);
}

// An unchecked cast: callers choose T from the feature kinds they have already checked.
template <typename T>
const T& As(const KRVFeaturePtr& feature) {
  return static_cast<const T&>(*feature);
}

}  // namespace

// Covers the network path from end to end: the header values, the tile-level fields, the feature
// order, and the decoded content of each feature kind.
TEST_CASE("A city tile decodes into its features in group order") {
  auto coords = Coords(kZoom, kX, kY);
  const Point2D sw = coords->southwestCorner();
  const Point2D nw = {sw.x, coords->northeastCorner().y};
  const int shift = coords->scaleShift();  // 4 at zoom 14
  // Maps tile-local units to world points. x grows east from the northwest corner and y grows
  // south, each scaled by the shift. At shift 4, local(100, 100) is nw plus 1600 east and 1600
  // south.
  auto local = [&](int32_t x, int32_t y) {
    return Point2D{nw.x + (x << shift), nw.y - (y << shift)};
  };

  // The header carries edition 7 and epoch 3, which come back as the data version and as both
  // epochs.
  auto tile = ReadVectorTile(Record(*CityTile(), 7, 3));
  REQUIRE(tile);
  CHECK(tile->dataVersion() == 7);
  CHECK(tile->perTileEpoch() == 3);
  CHECK(tile->serverPerTileEpoch() == 3);
  CHECK(tile->attributes() == 3);
  CHECK(tile->majorEpoch() == 12);
  CHECK(tile->copyrightYear() == 0);
  CHECK_FALSE(tile->mapDataCopyrights());
  CHECK_FALSE(tile->isTileStoreTile());
  CHECK(tile->copyrights() == std::vector<std::string>{"A"});
  CHECK(tile->tileExpirationState()->validationTime() == 1000);

  const auto& features = tile->features();
  std::vector<int32_t> kinds;
  for (const auto& f : features) kinds.push_back(f->type());
  // Nine features remain: the raster, three areas (the broken one is dropped), one building (the
  // empty extruded area is dropped), the road, the rail, the street label and the cafe. The empty
  // line and the label without a position are also dropped.
  CHECK(kinds == std::vector<int32_t>{6, 3, 3, 3, 4, 8, 8, 11, 7});

  const auto& raster = As<KRVRaster>(features[0]);
  CHECK(raster.data() == platform::Data::fromString("png bytes"));
  CHECK(raster.stylingID() == StyleID{0, 0});

  const auto& park = As<KRVArea>(features[1]);
  CHECK(park.stylingID() == StyleID{101, 1});
  CHECK(park.renderOpInfo().zGrade() == 3);
  CHECK(park.renderOpInfo().zWithinGrade() == 9);
  CHECK_FALSE(park.renderOpInfo().featureMetadata());
  CHECK(park.indexedTriangleList().vertices()[2] == local(100, 100));
  // The stroked square has four edges of two indices each.
  CHECK(park.edgesIndices().size() == 8);
  CHECK(park.attributes() == 0);
  auto style = tile->embeddedStyleTable()->styleForStylingID(park.stylingID(), kZoom);
  REQUIRE(style);
  CHECK(style->fillColors() == std::vector<uint32_t>{0xFF00FF00});

  const auto& indoor = As<KRVArea>(features[2]);
  CHECK(indoor.attributes() == KRVArea::kAttributeIndoorBuilding);
  CHECK(indoor.serverID() == krvcore::model::FeatureID(0x11, 0x22));
  CHECK_FALSE(indoor.hasStrokes());
  REQUIRE(indoor.triangleList());
  CHECK(indoor.triangleList()->triangles().size() == 2);
  REQUIRE(indoor.renderOpInfo().featureMetadata());
  CHECK(indoor.renderOpInfo().featureMetadata()->indoorBuildingMetadata()->id_p() == "0x11:0x22");
  CHECK_FALSE(indoor.renderOpInfo().featureMetadata()->hasIndoorRelationMetadata());

  const auto& cover = As<KRVArea>(features[3]);
  CHECK(cover.stylingID() == StyleID{555, 1});
  CHECK(cover.indexedTriangleList().indices().size() == 6);

  const auto& building = As<KRVBuilding>(features[4]);
  CHECK(building.renderOpInfo().serverRenderOpIndex() == 77);
  // Heights scale by the same shift as positions, so 8 becomes 128.
  CHECK(building.minZ() == 8 << shift);
  CHECK(building.maxZ() == 40 << shift);
  CHECK(building.hasIndoorData());
  CHECK(building.stylingID() == StyleID{404, 5});
  CHECK(building.totalExteriorEdges() == 4);

  const auto& road = As<KRVRoad>(features[5]);
  CHECK(road.priority() == 4);
  CHECK(road.attributes() == 17);
  CHECK(road.isTunnel());
  CHECK(road.startCap() == 0);
  // The vertex break yields two lines.
  REQUIRE(road.lines().size() == 2);
  CHECK(road.lines()[0]->vertices() == std::vector<Point2D>{local(0, 0), local(50, 0)});
  CHECK(road.lines()[1]->vertices() == std::vector<Point2D>{local(50, 50)});
  CHECK(road.stylingID() == StyleID{0, 0});

  const auto& rail = As<KRVLine>(features[6]);
  CHECK(rail.attributes() == 0);
  CHECK(rail.lines().size() == 1);
  CHECK(rail.startCap() == 1);  // the op's default
  CHECK(rail.endCap() == 1);

  const auto& street = As<KRVLineLabel>(features[7]);
  CHECK(street.labelGroups().size() == 1);
  CHECK(street.labelGroups()[0].text() == "Main St");
  CHECK(street.labelGroups()[0].alignment() == 5);
  // Without a style of its own the element takes the op's, and the default op style is invalid.
  CHECK(street.labelGroups()[0].elements()[0].style_id == StyleID{-1, 0});
  CHECK(street.anchor() == 3);
  CHECK(street.anchorOffset() == 2.0f);
  CHECK(street.shift() == -0.5f);
  CHECK(street.minZoomLevel() == 15);
  CHECK(street.maxZoomLevel() == 22);
  CHECK(street.shouldShowAfterHalfZoom());
  CHECK(street.shouldHideLabelWhenTilted());
  CHECK(street.renderOpInfo().serverRenderOpIndex() == 5);
  CHECK(street.lines()[0]->vertices().back() == local(50, 0));

  const auto& cafe = As<KRVPointOfInterest>(features[8]);
  CHECK(cafe.location() == local(30, 40));
  CHECK(cafe.name() == "Cafe\nOpen");
  // Rank 40000 comes back capped at 32767.
  CHECK(cafe.rank() == 32767);
  CHECK(cafe.stylingID() == StyleID{303, 2});
  CHECK(cafe.primaryLabelGroup().elements()[0].style_id == StyleID{303, 2});
  CHECK(cafe.serverID() == krvcore::model::FeatureID(0x11, 0x99));
  CHECK(cafe.isClickable());
  CHECK(cafe.isSearchResult());
  CHECK_FALSE(cafe.isDeftmapsPOI());
  CHECK(cafe.isRequiredWithoutClobbering());
  CHECK_FALSE(cafe.isRequiredWithClobbering());
  CHECK(cafe.primaryRelativePosition() == 0x50);
  CHECK(cafe.relativePositions() == std::vector<krvcore::model::Alignment>{0x76});
  CHECK(cafe.sourceTileZoom() == kZoom);

  // The two base op ids in the single edit give two modifiers.
  REQUIRE(tile->vectorModifiers());
  REQUIRE(tile->vectorModifiers()->size() == 2);
  CHECK((*tile->vectorModifiers())[1]->serverRenderOpIndex() == 42);
  CHECK_FALSE((*tile->vectorModifiers())[1]->isAdd());
}

// The decoding order puts volumes before shaders, even though DecodeGroups fetches the shader
// array first. The water shader here is added to the city tile's existing ops.
TEST_CASE("Volume features come before shader features") {
  auto message = CityTile();
  auto water = KRVx_TVBCShaderRenderOp::message();
  water->waterShaderData()->setType(static_cast<KRVx_TVBCWaterShaderData_ShaderType>(1));
  water->waterShaderData()->setCoverage(Square(16));
  message->shaderGroup()->shaderOpArray()->addObject(water);
  auto tile = ReadVectorTile(Record(*message, 7, 3));
  REQUIRE(tile);
  std::vector<int32_t> kinds;
  for (const auto& feature : tile->features()) kinds.push_back(feature->type());
  const auto building = std::find(kinds.begin(), kinds.end(), KRVFeatureTypeBuilding);
  const auto shader = std::find(kinds.begin(), kinds.end(), KRVFeatureTypeShader);
  REQUIRE(building != kinds.end());
  REQUIRE(shader != kinds.end());
  CHECK(building < shader);
  // Lines follow the shader.
  CHECK(kinds[static_cast<size_t>(shader - kinds.begin()) + 1] == KRVFeatureTypeLine);
}

TEST_CASE("Roads are made only for Base tiles at zoom 14") {
  auto message = CityTile();
  auto countRoads = [](const std::shared_ptr<KRVVectorTile>& tile) {
    int roads = 0;
    for (const auto& f : tile->features())
      roads += dynamic_cast<const KRVRoad*>(f.get()) != nullptr;
    return roads;
  };
  // A base type at zoom 14 turns the one op with road metadata into a road.
  CHECK(countRoads(ReadVectorTile(Record(*message))) == 1);
  // Another tile type at zoom 14 decodes the same op as a plain line.
  auto roadwise = ReadVectorTile(Record(*message), false, 0, {}, KRVTileTypeBaseRoadwise());
  REQUIRE(roadwise);
  CHECK(countRoads(roadwise) == 0);
  // Without this, the message's zoom-14 coordinates would not match the zoom-15 request, and the
  // tile would be refused.
  message->setHasCoords(false);
  auto atZoom15 = KRVVectorTile::unpackedWithTileCoords(Coords(15, 1, 1), nullptr, Record(*message),
                                                        false, 0, KRVTileTypeBase(), 0);
  REQUIRE(atZoom15);
  CHECK(countRoads(atZoom15) == 0);
}

// Each case must return null while the unchanged record still decodes, so each failure comes from
// that case's one change.
TEST_CASE("Bad records lose the whole tile") {
  const platform::Data good = Record(*CityTile());
  struct Case {
    const char* name;
    platform::Data record;
    int32_t offset;
  };
  // A valid header followed by the checked magic in place of the payload.
  platform::MutableData drat;
  KRVVectorTile::populateHeaderForEdition(1, 1, &drat);
  drat.append("DRAT");
  drat.append(good.slice(8));
  // A header followed by bytes that are not a raw deflate stream.
  platform::MutableData notDeflate;
  KRVVectorTile::populateHeaderForEdition(1, 1, &notDeflate);
  notDeflate.append("this is not a deflate stream at all");
  // A valid deflate stream whose inflated bytes do not parse as a tile message.
  platform::MutableData garbage;
  KRVVectorTile::populateHeaderForEdition(1, 1, &garbage);
  garbage.append(*KRVx_qxb_dataByRawDeflatingData(platform::Data::fromString("\xFF\xFF\xFF")));

  auto wrongCoords = CityTile();
  wrongCoords->coords()->setX(kX + 1);
  auto noResolution = CityTile();
  noResolution->setTileOptions(Options(1, 0));
  auto resolution7 = CityTile();
  resolution7->setTileOptions(Options(1, 7));

  // For the offset near the 32-bit limit, start plus the header size is computed in 64 bits. It
  // therefore exceeds the record length instead of wrapping negative.
  const Case cases[] = {
      {"image tile magic behind the header", drat.take(), 0},
      {"fewer than eight bytes", good.slice(0, 7), 0},
      {"negative offset", good, -1},
      {"offset past the end", good, static_cast<int32_t>(good.size())},
      {"offset near the 32-bit limit", good, INT32_MAX - 4},
      {"payload that does not inflate", notDeflate.take(), 0},
      {"message that does not parse", garbage.take(), 0},
      {"coordinates of another tile", Record(*wrongCoords), 0},
      {"vertex resolution 0", Record(*noResolution), 0},
      {"vertex resolution 7", Record(*resolution7), 0},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    // Every case is read as a network record.
    CHECK_FALSE(ReadVectorTile(c.record, false, c.offset));
  }
  CHECK(ReadVectorTile(good));
}

TEST_CASE("The record may sit at an offset, in tile-store form, or behind the tile cipher") {
  auto message = CityTile();
  SUBCASE("offset") {
    platform::MutableData shifted;
    // Four bytes of junk sit before the record, and offset 4 skips them.
    shifted.append("junk");
    shifted.append(Record(*message));
    auto tile = ReadVectorTile(shifted.take(), false, 4);
    REQUIRE(tile);
    CHECK(tile->features().size() == 9);
  }
  SUBCASE("tile-store data has no header and no compression") {
    // The bare message is read as tile-store data. It has no header, so the tile reports edition 0
    // and epoch -1.
    auto tile = ReadVectorTile(message->data(), true);
    REQUIRE(tile);
    CHECK(tile->isTileStoreTile());
    CHECK(tile->dataVersion() == 0);
    CHECK(tile->perTileEpoch() == -1);
  }
  SUBCASE("the cipher descrambles from the payload offset") {
    // Overrides only descrambledData, XORing every byte from the given offset on.
    struct XorCipher : KRVTileCipher {
      std::optional<platform::Data> descrambledData(const platform::Data& data,
                                                    size_t offset) const override {
        std::vector<uint8_t> bytes(data.begin() + offset, data.end());
        for (auto& b : bytes) b ^= 0x5A;
        return platform::Data(std::move(bytes));
      }
    };
    KRVVectorTileReaderOptions options;
    options.cipher = std::make_shared<XorCipher>();
    const platform::Data plain = Record(*message);
    std::vector<uint8_t> scrambled = plain.toVector();
    // The loop starts at 8 so the header stays plain, matching the payload offset the reader
    // passes to the cipher.
    for (size_t i = 8; i < scrambled.size(); ++i) scrambled[i] ^= 0x5A;
    const platform::Data record(std::move(scrambled));
    CHECK(ReadVectorTile(record, false, 0, options));
    // Without the cipher, the scrambled payload does not inflate.
    CHECK_FALSE(ReadVectorTile(record));
  }
  SUBCASE("a payload that inflates past the cap is refused") {
    auto big = CityTile();
    auto raster = KRVx_TVBCRasterRenderOp::message();
    // Two mebibytes of zeros deflate to a record under 10000 bytes.
    raster->setImageData(platform::Data(std::vector<uint8_t>(size_t{2} << 20, 0)));
    big->rasterGroup()->rasterOpArray()->addObject(raster);
    const platform::Data record = Record(*big);
    CHECK(record.size() < 10000);  // a deflate bomb in miniature
    KRVVectorTileReaderOptions capped;
    // A one-mebibyte cap refuses the tile, while the default options accept it.
    capped.maxInflatedLength = size_t{1} << 20;
    CHECK_FALSE(ReadVectorTile(record, false, 0, capped));
    CHECK(ReadVectorTile(record));
  }
}

TEST_CASE("Reading mutated records never reads out of bounds") {
  const platform::Data message = CityTile()->data();
  const platform::Data record = Record(*CityTile());
  // A fixed seed keeps any failure reproducible.
  std::mt19937 random(20261214);
  int decoded = 0;
  for (int iteration = 0; iteration < 400; ++iteration) {
    // Even iterations mutate the bare message and read it as tile-store data. Odd iterations
    // mutate a full network record.
    const bool raw = iteration % 2 == 0;
    std::vector<uint8_t> bytes = (raw ? message : record).toVector();
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    }
    // One record in five is also truncated, to a random length below its size.
    if (random() % 5 == 0) bytes.resize(random() % bytes.size());
    auto tile = ReadVectorTile(platform::Data(std::move(bytes)), raw);
    if (!tile) continue;
    ++decoded;
    for (const auto& feature : tile->features()) {
      // Whatever the bytes, every decoded area's triangle indices and edge indices must stay
      // inside its vertex list.
      if (const auto* area = dynamic_cast<const KRVArea*>(feature.get())) {
        const auto& list = area->indexedTriangleList();
        for (int index : list.indices()) REQUIRE(index < static_cast<int>(list.vertices().size()));
        for (uint16_t index : area->edgesIndices()) REQUIRE(index < list.vertices().size());
      }
    }
  }
  // Most single-bit changes of the plain message still parse, so the decoders were exercised.
  CHECK(decoded > 50);
}

TEST_CASE("Features outlive the record, the message and the tile they came from") {
  // Run under AddressSanitizer: a feature that still pointed into the record's bytes or the
  // parsed message would read freed memory here.
  auto coords = Coords(kZoom, kX, kY);
  const Point2D nw = {coords->southwestX(), coords->northeastCorner().y};
  const int shift = coords->scaleShift();
  for (const bool tileStore : {false, true}) {
    CAPTURE(tileStore);
    KRVFeaturePtr raster, park, road;
    {
      auto message = CityTile();
      // The bytes are copied into a vector owned by this scope. The record, the message and the
      // tile are therefore all gone by the time of the checks below.
      std::vector<uint8_t> bytes = (tileStore ? message->data() : Record(*message)).toVector();
      auto tile = ReadVectorTile(platform::Data(std::move(bytes)), tileStore);
      REQUIRE(tile);
      // Features 0, 1 and 5 are the raster, the park and the road.
      raster = tile->features()[0];
      park = tile->features()[1];
      road = tile->features()[5];
    }
    CHECK(As<KRVRaster>(raster).data() == platform::Data::fromString("png bytes"));
    CHECK(As<KRVArea>(park).indexedTriangleList().vertices()[2] ==
          Point2D{nw.x + (100 << shift), nw.y - (100 << shift)});
    CHECK(As<KRVRoad>(road).lines()[1]->vertices() ==
          std::vector<Point2D>{{nw.x + (50 << shift), nw.y - (50 << shift)}});
  }
}

}  // namespace vector_tile_reader_cases

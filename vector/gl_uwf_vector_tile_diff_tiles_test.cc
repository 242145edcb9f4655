#include <doctest/doctest.h>

#include <map>
#include <set>
#include <string>

#include "base/system_clock.h"
#include "model/model_constants.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/vector_map_passes.h"
#include "tiles/empty_tile.h"
#include "tiles/style_table.h"
#include "tiles/tile_type_expirations.h"
#include "vector/gl_tile_validity_service.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/gl_uwf_vector_tile_test_support.h"
#include "vector/label_source.h"
#include "vector/labeling_order.h"
#include "vector/poi_labelable_feature.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_test_resources.h"

namespace gl_uwf_vector_tile_diff_tiles_cases {

using krvcore::base::MakeReffed;
using krvcore::model::IndoorID;
using krvcore::model::Point2D;
using krvcore::vector::LabelableFeature;
using krvcore::vector::POILabelableFeature;
using namespace gl_tile_test;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// A type without global styles, so that diff tiles need no style epochs.
std::shared_ptr<KRVTileType> Type() { return GetTileType(5); }

// Every message, base or diff, gets the same label style entry.
std::shared_ptr<KRVx_TVBCClientVectorTile> Message(int32_t zoom, int32_t x, int32_t y) {
  auto tile = TileMessage(zoom, x, y);
  tile->multiZoomStyleTableArray()->addObject(LabelStyle(102));
  return tile;
}

// A cafe and a street name from render op 12 and a bar from op 13.
std::shared_ptr<KRVVectorTile> BaseTile() {
  // Read with validation time 1000 and data version 7, which the expiry and version cases compare
  // against.
  auto message = Message(kZoom, kX, kY);
  message->labelGroup()->labelOpArray()->addObject(PointOfInterestOp(0, {100, 100}, 12, 0x91));
  message->labelGroup()->labelOpArray()->addObject(LineLabelOp(0, 12));
  message->labelGroup()->labelOpArray()->addObject(PointOfInterestOp(0, {200, 200}, 13, 0x92, "Bar"));
  return Read(*message, Type(), 1000, 7);
}

// A diff tile at the coordinates, adding points of interest (fingerprint, local position) and
// removing render ops.
struct DiffContent {
  // By default a diff tile sits at the base tile's coordinates, has validation time 2000 and data
  // version 9, and uses the base type. Each setter returns the struct so calls can be chained.
  int32_t zoom = kZoom, x = kX, y = kY;
  std::vector<std::pair<uint64_t, Local>> adds;
  std::vector<uint64_t> removes;
  int64_t validationTime = 2000;
  int32_t edition = 9;
  std::shared_ptr<KRVTileType> type = Type();

  DiffContent& Adds(std::vector<std::pair<uint64_t, Local>> a) { adds = std::move(a); return *this; }
  DiffContent& Removes(std::vector<uint64_t> r) { removes = std::move(r); return *this; }
  DiffContent& ValidationTime(int64_t t) { validationTime = t; return *this; }
  DiffContent& Edition(int32_t e) { edition = e; return *this; }
  DiffContent& Of(std::shared_ptr<KRVTileType> t) { type = std::move(t); return *this; }
};

std::shared_ptr<KRVTile> Diff(const DiffContent& content) {
  auto message = Message(content.zoom, content.x, content.y);
  // Added POIs get render op indices 500, 501 and so on, in order, so the tests can tell them from
  // the base ops 12 and 13.
  uint64_t index = 500;
  for (const auto& [fingerprint, at] : content.adds) {
    message->labelGroup()->labelOpArray()->addObject(
        PointOfInterestOp(0, at, index++, fingerprint, "Added"));
  }
  if (!content.removes.empty()) {
    // All removals go into one render-op edit listing the base tile's op IDs.
    auto edit = KRVx_TVBCRenderOpDiff::message();
    edit->setType(KRVx_TVBCRenderOpDiff_DiffType(1));
    for (uint64_t op : content.removes) edit->baseTileOpIdArray()->addUInt64(op);
    message->editArray()->addObject(edit);
  }
  auto read = Read(*message, content.type, content.validationTime, content.edition);
  REQUIRE(read);
  // The diff tile read from the message is converted and cast to a non-const vector tile so it
  // fits the tile list.
  return std::const_pointer_cast<KRVVectorTile>(KRVVectorTile::tileFromUWFDiffTile(read));
}

std::shared_ptr<KRVGLUWFVectorTile> Build(const std::shared_ptr<KRVVectorTile>& model,
                                          const KRVTileList& diffs = {},
                                          KRVGLUWFVectorTile::EpochToStyleTableMap epochs = {},
                                          uint32_t flags = KRVGLUWFVectorTile::kFlagContributesLabels) {
  REQUIRE(model);
  // Diff tiles are passed at construction. The label source is named "base", which the first test
  // checks. By default the tile contributes labels; with flags 0 it yields none.
  auto tile = KRVGLUWFVectorTile::initWithVectorTile(
      model, model->embeddedStyleTable(), std::move(epochs), diffs, kZoom, 1.0f, flags,
      MakeReffed<krvcore::vector::LabelSource>("base"), 0, IndoorID());
  REQUIRE(tile);
  return tile;
}

KRVGLUWFVectorTile::LabelableFeatures Collected(const KRVGLUWFVectorTile& tile) {
  KRVGLUWFVectorTile::LabelableFeatures collected;
  int calls = 0;
  // The list is copied out, and the check below requires exactly one synchronous call.
  tile.collectLabelableFeatures([&](const KRVGLUWFVectorTile::LabelableFeatures& features) {
    collected = features;
    ++calls;
  });
  CHECK(calls == 1);
  return collected;
}

std::multiset<uint64_t> OpIndices(const KRVGLUWFVectorTile::LabelableFeatures& features) {
  std::multiset<uint64_t> ops;
  // A multiset, because one render op can yield several features, as op 12 does.
  for (const auto& f : features) ops.insert(f->feature()->renderOpInfo().serverRenderOpIndex());
  return ops;
}

bool InLabelingOrder(const KRVGLUWFVectorTile::LabelableFeatures& features) {
  for (size_t i = 1; i < features.size(); ++i) {
    // Fails only when a later feature compares strictly before its predecessor, so ties pass.
    if (krvcore::vector::CompareByLabelingOrder(*features[i], *features[i - 1])) return false;
  }
  return true;
}

// The tests set the time directly.
struct ManualClock : TVCSClock {
  int64_t now = 0;
  int64_t currentTimeMillis() override { return now; }
};

// A tile service as the tile sees it: versions and per-tile periods by type.
struct Service : KRVGLTileValidityService {
  // Keyed by raw type pointer. Unlisted types report an unknown version. With periodsPerType off
  // the per-type query returns nullopt; with it on, an unlisted type gets -1.
  std::map<KRVTileType*, uint32_t> versions;
  std::map<KRVTileType*, int64_t> periods;
  bool periodsPerType = false;
  int64_t period = -1;
  mutable ManualClock clock;

  uint32_t dataVersionForTileType(const std::shared_ptr<KRVTileType>& type) const override {
    auto found = versions.find(type.get());
    return found == versions.end() ? kUnknownDataVersion : found->second;
  }
  TVCSClock& timingClock() const override { return clock; }
  int64_t perTileExpirationPeriodMS() const override { return period; }
  std::optional<int64_t> perTileExpirationPeriodMSForTileType(
      const std::shared_ptr<KRVTileType>& type) const override {
    if (!periodsPerType) return std::nullopt;
    auto found = periods.find(type.get());
    return found == periods.end() ? -1 : found->second;
  }
};

}  // namespace

TEST_CASE("A tile's own labelable features, copyrights and diff bookkeeping") {
  auto model = BaseTile();
  REQUIRE(model);
  auto tile = Build(model);
  const auto own = Collected(*tile);
  // None of the base POIs is an ad, incident or search result, so the loop below expects the
  // default label passes.
  CHECK(OpIndices(own) == std::multiset<uint64_t>{12, 12, 13});
  CHECK(InLabelingOrder(own));
  CHECK_FALSE(tile->hasMergedLabelableFeatures());
  CHECK(tile->diffTileValidationTime() == -1);
  CHECK(tile->latestDiffTileEpoch() == -1);
  CHECK(tile->diffTileExpirationData().empty());

  for (const auto& f : own) {
    CHECK(f->source()->name() == "base");
    CHECK(f->zoom() == kZoom);
    CHECK_FALSE(f->is_rir_feature());
    if (auto poi = std::dynamic_pointer_cast<POILabelableFeature>(f)) {
      CHECK(poi->icon_pass() == passes::kPassIDBillboardedLabelIcons);
      CHECK(poi->text_strokes_pass() == passes::kPassIDLabelTextStrokes);
      CHECK(poi->background_pass() == passes::kPassIDLabelBackgrounds);
    }
  }
  // doctest reruns the whole case for each subcase, so every subcase starts from a fresh tile.
  SUBCASE("a tile that does not contribute labels makes none") {
    CHECK(Collected(*Build(model, {}, {}, 0)).empty());
  }
  SUBCASE("expiry marks every feature") {
    tile->setExpired(true);
    CHECK(tile->isExpired());
    for (const auto& f : own) CHECK(f->expired());
  }
}

TEST_CASE("Diff tiles merge into the label set") {
  auto model = BaseTile();
  REQUIRE(model);

  SUBCASE("a removal of render op 12 drops its features and keeps the rest") {
    // Removing op 12 drops both the POI and the line label, leaving only op 13.
    auto tile = Build(model, {Diff(DiffContent().Removes({12}))});
    CHECK(tile->hasMergedLabelableFeatures());
    const auto merged = Collected(*tile);
    CHECK(OpIndices(merged) == std::multiset<uint64_t>{13});
    CHECK(tile->diffTileExpirationData().size() == 1);
  }
  SUBCASE("additions come with their own features in labelling order") {
    // The added ops 500 and 501 are marked as RIR features and are sorted in among the base
    // features.
    auto tile = Build(model, {Diff(DiffContent().Adds({{0x71, {300, 300}}, {0x72, {400, 400}}}))});
    const auto merged = Collected(*tile);
    CHECK(OpIndices(merged) == std::multiset<uint64_t>{12, 12, 13, 500, 501});
    CHECK(InLabelingOrder(merged));
    for (const auto& f : merged) {
      if (f->feature()->renderOpInfo().serverRenderOpIndex() >= 500) CHECK(f->is_rir_feature());
    }
  }
  SUBCASE("two diff tiles adding one server ID: the first one's features only") {
    // The second diff tile adds the same server ID at another place and is skipped. Still, both
    // tiles leave an expiration record.
    auto tile = Build(model, {Diff(DiffContent().Adds({{0x71, {300, 300}}})),
                              Diff(DiffContent().Adds({{0x71, {900, 900}}}))});
    const auto merged = Collected(*tile);
    CHECK(OpIndices(merged) == std::multiset<uint64_t>{12, 12, 13, 500});
    size_t added = 0;
    for (const auto& f : merged) {
      if (f->feature()->renderOpInfo().serverRenderOpIndex() == 500) {
        CHECK(f->ModelLocation() == WorldOf(*model->coords(), {300, 300}));
        ++added;
      }
    }
    CHECK(added == 1);
    CHECK(tile->diffTileExpirationData().size() == 2);
  }
  SUBCASE("additions without a server ID collapse into the first") {
    // Kept as the tile has always done it: the invalid ID is one key of the set.
    auto tile = Build(model, {Diff(DiffContent().Adds({{0, {300, 300}}, {0, {400, 400}}}))});
    CHECK(OpIndices(Collected(*tile)) == std::multiset<uint64_t>{12, 12, 13, 500});
  }

  // A diff tile of the parent zoom adds only what lies inside the tile.
  const KRVTileCoords& own = *model->coords();
  // The parent zoom halves the tile coordinates. size is one tile's width in world units at this
  // zoom, so outside lies one tile below the centre. The REQUIRE makes sure outside is still in
  // the parent, so that only this tile's bounds exclude it.
  const KRVTileCoords parent(kZoom - 1, kX / 2, kY / 2);
  const KRVTileCoords child(kZoom + 1, kX * 2, kY * 2);
  const int32_t size = KRVx_kModel_WorldWidth >> kZoom;
  const Point2D inside = own.center2D();
  const Point2D outside{inside.x, inside.y + size};
  REQUIRE(parent.bound2D().ContainsPoint(outside));
  struct ZoomCase {
    const char* name;
    const KRVTileCoords* coords;
    Point2D at;
    std::multiset<uint64_t> ops;
    size_t records;
  };
  // The removal of op 13 never applies here, because no case uses the tile's own coordinates. The
  // coarser tile leaves a record either way. The finer tile returns early and leaves none.
  const ZoomCase cases[] = {
      {"a coarser diff tile adding inside the tile", &parent, inside, {12, 12, 13, 500}, 1},
      {"a coarser diff tile adding outside the tile", &parent, outside, {12, 12, 13}, 1},
      {"a finer diff tile is ignored entirely", &child, child.center2D(), {12, 12, 13}, 0},
  };
  for (const auto& c : cases) {
    // Names the failing case in doctest's output.
    CAPTURE(std::string(c.name));
    DiffContent content;
    content.zoom = c.coords->zoom();
    content.x = c.coords->x();
    content.y = c.coords->y();
    content.adds = {{0x71, LocalOf(*c.coords, c.at)}};
    // A removal counts only at the tile's own coordinates.
    content.removes = {13};
    auto tile = Build(model, {Diff(content)});
    CHECK(OpIndices(Collected(*tile)) == c.ops);
    CHECK(tile->diffTileExpirationData().size() == c.records);
  }
}

TEST_CASE("Copyrights, epochs and validation times of diff tiles") {
  // Made directly: the reader leaves copyright years to the tile services.
  auto tileAt = [](int32_t zoom, int32_t x, int32_t y, int32_t epoch, const char* provider,
                   int32_t year, int64_t validationTime) {
    return std::make_shared<KRVVectorTile>(
        KRVStyleTable::emptyStyleTable(), vector_tile_test::Coords(zoom, x, y), 7, 0, epoch,
        epoch, KRVTile::Copyrights{{std::string(provider) + " map"}},
        std::vector<std::string>{provider}, year, KRVFeatureList{}, Type(), std::nullopt,
        validationTime, 0);
  };
  auto model = tileAt(kZoom, kX, kY, 1, "Base", 2020, 1000);
  auto coarser = tileAt(kZoom - 1, kX / 2, kY / 2, 4, "Coarse", 2019, 1500);
  auto own = tileAt(kZoom, kX, kY, 6, "Own", 2023, 2500);
  auto empty = std::make_shared<KRVEmptyTile>(model->coords(), Type(), 900, 3);
  auto tile = Build(model, {empty, coarser, own});
  // Only the tile at the base coordinates sets the epoch, so 6 wins over the coarser tile's 4. The
  // empty tile's 900 is the lowest validation time. The coarser tile's 2019 does not lower the
  // year.
  CHECK(tile->latestDiffTileEpoch() == 6);
  CHECK(tile->diffTileValidationTime() == 900);
  CHECK(tile->copyrightYear() == 2023);
  REQUIRE(tile->copyrights());
  CHECK(*tile->copyrights() == std::vector<std::string>{"Base", "Base map", "Coarse",
                                                        "Coarse map", "Own", "Own map"});
  // Records of the vector tiles that apply; an empty tile carries no modifiers.
  CHECK(tile->diffTileExpirationData().size() == 2);

  auto plain = Build(model);
  CHECK(plain->copyrights() == model->copyrights());
  CHECK(plain->copyrightYear() == 2020);
}

TEST_CASE("Diff tiles with global styles need their style epoch") {
  auto model = BaseTile();
  REQUIRE(model);
  auto tile = Build(model);
  // The base tile type uses global styles, so this diff tile needs a style epoch, while Diff's
  // default type does not.
  auto global = Diff(DiffContent().Of(KRVTileTypeBase()));
  auto empty = std::make_shared<KRVEmptyTile>(model->coords(), KRVTileTypeBase(), 900, 3);
  CHECK(tile->canApplyDiffTilesInPlace({}));
  // An empty tile of a global-style type still passes, because only vector tiles are checked.
  CHECK(tile->canApplyDiffTilesInPlace({Diff(DiffContent()), empty}));
  CHECK_FALSE(tile->canApplyDiffTilesInPlace({Diff(DiffContent()), global}));
  // With a table for epoch 0, the global-style diff tile can be applied.
  auto withEpoch = Build(model, {}, {{0, KRVStyleTable::emptyStyleTable()}});
  CHECK(withEpoch->canApplyDiffTilesInPlace({global}));
}

TEST_CASE("Data versions: a service that knows none never disagrees") {
  auto model = BaseTile();
  REQUIRE(model);
  auto diffType = GetTileType(6);
  // The base tile has version 7 under Type() and the diff tile version 9 under diffType. Each case
  // maps these types to the service's versions.
  auto tile = Build(model, {Diff(DiffContent().Edition(9).Of(diffType))});
  Service service;
  struct Case {
    const char* name;
    std::map<KRVTileType*, uint32_t> versions;
    bool mismatch;
  };
  const Case cases[] = {
      {"unknown everywhere", {}, false},
      {"unknown version for the tile's type", {{Type().get(), 0xFFFFFFFFu}}, false},
      {"same versions", {{Type().get(), 7}, {diffType.get(), 9}}, false},
      {"the base tile is older", {{Type().get(), 8}}, true},
      {"a diff tile is older", {{Type().get(), 7}, {diffType.get(), 10}}, true},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    service.versions = c.versions;
    CHECK(tile->hasDataVersionMismatchWith(service) == c.mismatch);
  }
}

TEST_CASE("A tile expires when its base tile or any applied diff tile does") {
  auto model = BaseTile();
  REQUIRE(model);
  auto diffType = GetTileType(6);
  // The diff tile, validated at 1000 under diffType, is what the expiry checks hinge on. plain has
  // only the base tile, validated at 1000 under Type().
  auto tile = Build(model, {Diff(DiffContent().ValidationTime(1000).Of(diffType))});
  auto plain = Build(model);
  Service service;
  service.clock.now = 1600;

  // Gives 10000 to the base type and 500 to the diff type. With the clock at 1600, only the tile
  // holding the diff tile is expected to expire.
  const KRVTileTypeExpirations expirations(
      KRVTileTypeExpirations::ExpirationDict{{Type(), 10000}, {diffType, 500}}, std::nullopt, -1);
  CHECK(tile->hasExpiredForTileService(service, expirations));
  CHECK_FALSE(plain->hasExpiredForTileService(service, expirations));

  // One period for every type, or one per type when the service has them.
  service.period = 10000;
  // One service-wide period of 10000 leaves both records unexpired. The per-type period of 500
  // then expires the diff record only, so plain stays unexpired.
  CHECK_FALSE(tile->hasPerTileExpiredForTileService(service));
  service.periodsPerType = true;
  service.periods = {{Type().get(), 10000}, {diffType.get(), 500}};
  CHECK(tile->hasPerTileExpiredForTileService(service));
  CHECK_FALSE(plain->hasPerTileExpiredForTileService(service));
}

TEST_CASE_FIXTURE(GLTileFixture,
                  "Pending diff tiles apply at the next frame update without new groups") {
  auto message = Message(kZoom, kX, kY);
  message->multiZoomStyleTableArray()->addObject(LineStyle(101, 0xFFFF0000, 64));
  message->lineGroup()->lineOpArray()->addObject(LineOp(1, {{0, 100}, {4096, 100}}));
  message->labelGroup()->labelOpArray()->addObject(PointOfInterestOp(0, {100, 100}, 12, 0x91));
  message->labelGroup()->labelOpArray()->addObject(PointOfInterestOp(0, {200, 200}, 13, 0x92));
  auto model = Read(*message, Type());
  REQUIRE(model);
  // The addition at construction makes the merged list {12, 13, 500} and one record.
  auto tile = Build(model, {Diff(DiffContent().Adds({{0x71, {300, 300}}}))});
  tile->buildEntitiesWithTileResources(resources);
  const auto groups = tile->layeredGroups();
  REQUIRE_FALSE(groups.empty());
  CHECK(tile->diffTileExpirationData().size() == 1);

  // The second diff tile removes op 99, which matches nothing.
  tile->applyDiffTiles({Diff(DiffContent().Removes({12})), Diff(DiffContent().Removes({99}))});
  CHECK(tile->hasPendingDiffTiles());
  // Nothing changes before the frame.
  CHECK(OpIndices(Collected(*tile)) == std::multiset<uint64_t>{12, 13, 500});
  tile->updateRenderer(nullptr, nullptr, resources, kZoom, 0, nullptr, false);
  CHECK_FALSE(tile->hasPendingDiffTiles());
  // The new set replaces the old one completely, so the earlier addition 500 disappears along with
  // op 12.
  CHECK(OpIndices(Collected(*tile)) == std::multiset<uint64_t>{13});
  // The records describe the last applied set only.
  CHECK(tile->diffTileExpirationData().size() == 2);
  // Applying diff tiles changes only labels and bookkeeping, never the layered groups.
  CHECK(tile->layeredGroups() == groups);

  // A later set without additions or removals returns the tile to its own list.
  tile->applyDiffTiles({std::make_shared<KRVEmptyTile>(model->coords(), Type(), 900, 3)});
  tile->updateRenderer(nullptr, nullptr, resources, kZoom, 0, nullptr, false);
  CHECK_FALSE(tile->hasMergedLabelableFeatures());
  CHECK(OpIndices(Collected(*tile)) == std::multiset<uint64_t>{12, 13});
  CHECK(tile->diffTileExpirationData().empty());
  CHECK(tile->layeredGroups() == groups);
}

}  // namespace gl_uwf_vector_tile_diff_tiles_cases

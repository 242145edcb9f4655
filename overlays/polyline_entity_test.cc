// Styled polyline entities: colour cells of the route texture, style keys of a style list, and
// one entity per run of styles that combine.

#include "overlays/polyline_entity.h"

#include <doctest/doctest.h>

#include <map>
#include <memory>
#include <vector>

#include "overlays/markup_polyline_instance.h"
#include "overlays/markup_test_support.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;
using krvcore::vector::KRVMarkupPolylineInstance;
using Styles = std::map<uint32_t, KRVPolylineDrawStyle::Ptr>;

// Cells 0, 12 and 24 sit at 0.02, 0.5 and 0.98: the first, middle and last of the 25 cells.
TEST_CASE("Route colour cells are sampled at their centres") {
  CHECK(krvcore::vector::KRVx_internal::TextureCoordOffsetForColor(0) == doctest::Approx(0.02f));
  CHECK(krvcore::vector::KRVx_internal::TextureCoordOffsetForColor(24) == doctest::Approx(0.98f));
  CHECK(krvcore::vector::KRVx_internal::TextureCoordOffsetForColor(12) == doctest::Approx(0.5f));
}

TEST_CASE("Styles whose hashes clash get the next free key") {
  const auto red = KRVMakeColor({1, 0, 0, 1});
  const auto a = KRVPolylineDrawStyle::styleWithStrokeWidth(2, red, 0);
  const auto b = KRVPolylineDrawStyle::styleWithStrokeWidth(3, red, 0);
  const auto equalToA = KRVPolylineDrawStyle::styleWithStrokeWidth(2, red, 0);
  Styles styles;
  // a and b both present this hash. The test expects key 0x10 for the first style and the next
  // free key, 0x11, for the clashing one.
  const uint64_t hash = 0xABCDEF0000000010ull;
  CHECK(KRVMarkupPolylineInstance::StyleKeyFor(&styles, a, hash) == 0x10);
  CHECK(KRVMarkupPolylineInstance::StyleKeyFor(&styles, b, hash) == 0x11);
  // A style equal to one already keyed gets that key back and adds no entry, so the map still
  // holds two styles.
  CHECK(KRVMarkupPolylineInstance::StyleKeyFor(&styles, equalToA, hash) == 0x10);
  CHECK(styles.size() == 2);
  CHECK(styles.at(0x10) == a);
  CHECK(styles.at(0x11) == b);
}

TEST_CASE_FIXTURE(markup_testing::MarkupRenderer, "Combinable styles share one entity") {
  const Point2D c = markup_testing::kTestTarget;
  const auto red = KRVMakeColor({1, 0, 0, 1});
  struct Case {
    const char* what;
    KRVPolylineDrawStyle::Ptr first, second;
    size_t entities;
  };
  // Each case joins two styles that cover one segment each and counts the entities drawn; one
  // entity means the two formed a single run. In the container case only the first style draws,
  // because the styled mode yields no entity.
  const Case cases[] = {
      {"one colour object, widths 0.005 apart",
       KRVPolylineDrawStyle::styleWithStrokeWidth(4, red, 0),
       KRVPolylineDrawStyle::styleWithStrokeWidth(4.005, red, 0), 1},
      // 1.01 - 1 is not below 0.01 in double precision (4.01 - 4 would be).
      {"one colour object, widths 0.01 apart",
       KRVPolylineDrawStyle::styleWithStrokeWidth(1, red, 0),
       KRVPolylineDrawStyle::styleWithStrokeWidth(1.01, red, 0), 2},
      {"an equal colour in another object", KRVPolylineDrawStyle::styleWithStrokeWidth(4, red, 0),
       KRVPolylineDrawStyle::styleWithStrokeWidth(4.005, KRVMakeColor({1, 0, 0, 1}), 0), 2},
      {"equal styles share one key, so one run",
       KRVPolylineDrawStyle::styleWithStrokeWidth(4, red, 0),
       KRVPolylineDrawStyle::styleWithStrokeWidth(4, KRVMakeColor({1, 0, 0, 1}), 0), 1},
      {"a container style draws nothing of its own",
       KRVPolylineDrawStyle::styleWithStrokeWidth(4, red, 0),
       KRVPolylineDrawStyle::styleWithStyleList({}, {}), 1},
  };
  // Each instance gets its own id, since every case adds to the same behaviour.
  uint64_t id = 1;
  for (const Case& k : cases) {
    CAPTURE(k.what);
    auto polyline = std::make_shared<KRVPolyline2D>(
        std::vector<Point2D>{c, {c.x + 30000, c.y}, {c.x + 60000, c.y + 20000}});
    // Sizes {1, 1} give each style one of the line's two segments.
    auto style = KRVPolylineDrawStyle::styleWithStyleList({k.first, k.second}, {1, 1});
    auto instance = MakeReffed<KRVMarkupPolylineInstance>(
        polyline, style, krvcore::vector::kGeometryScaleModeFixed, std::set<int>{}, id++, nullptr,
        0x80000000u);
    behavior->AddInstance(instance);
    // Drawing one frame builds the entities that the counts are checked against.
    Frame();
    CHECK(instance->entities().size() == k.entities);
    // Each entity that was built must have been placed in a render bin.
    for (const auto& entity : instance->entities()) CHECK(InBin(entity));
  }
}

}  // namespace

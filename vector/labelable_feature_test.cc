/*
 * Tests the labelable features made by the test support helpers. For a point of interest feature,
 * they check its accessors, its label properties, how its order key gets a z plane from a style
 * table, and its minimum label zoom. For a line feature, they check which polyline it labels. They
 * also check how property updates stay queued and reach a listener, and the expired and pinned
 * marks. Every feature comes from a label source named "tiles", and most are made at tile zoom 15.
 */
#include "vector/labelable_feature.h"

#include <doctest/doctest.h>

#include "tiles/model_style.h"
#include "vector/labelable_feature_test_support.h"

namespace krvcore::vector {
namespace {

using testing::MakeLineLabel;
using testing::MakePOIFeature;
using testing::POISpec;

// Counts change reports and keeps the feature that sent the last one, so a test can check both how
// many reports came and where they came from.
class CountingListener : public LabelableFeatureListener {
 public:
  void LabelableFeatureHasChanged(const LabelableFeature* feature) override {
    ++calls;
    last = feature;
  }
  int calls = 0;
  const LabelableFeature* last = nullptr;
};

TEST_CASE("a point of interest feature takes rank, order key, location and properties") {
  const auto source = base::MakeReffed<LabelSource>("tiles");
  POISpec poi;
  poi.location = {100, 200};
  poi.rank = 7;
  // A value near the top of the unsigned range, to show that it reaches the order key unchanged.
  poi.z_within_grade = 0xFFFFFFF0u;
  poi.attributes =
      KRVPointOfInterest::kRequiredWithoutClobbering | KRVPointOfInterest::kSecondaryLabelOptional;
  const auto feature = MakePOIFeature(poi, 15, source);
  CHECK(feature->rank() == 7);
  CHECK(feature->zoom() == 15);
  // Only the last field carries a value from the point of interest; with no style table given, the
  // other two are zero.
  CHECK(feature->order_key() == LabelOrderKey{0, 0, 0xFFFFFFF0u});
  CHECK(feature->location() == model::Point2D{100, 200});
  CHECK(feature->ModelLocation() == model::Point2D{100, 200});
  CHECK(feature->source() == source);
  CHECK(feature->AsTileLabelableFeature() == feature.get());
  const LabelProperties* properties = feature->label_properties();
  REQUIRE(properties != nullptr);
  // Only kRequiredWithoutClobbering was set, yet required holds, so that attribute alone makes the
  // feature required.
  CHECK(properties->required);
  CHECK(properties->required_without_clobbering);
  CHECK(properties->secondary_label_optional);
}

TEST_CASE("the order key takes the z plane of the feature's style at the tile zoom") {
  const auto source = base::MakeReffed<LabelSource>("tiles");
  // A table with one style whose z plane is 7; the cases below look it up by its styling ID.
  std::vector<std::shared_ptr<KRVModelStyle>> styles = {std::make_shared<KRVModelStyle>(
      KRVModelStyle::kComponentFillColors, std::vector<uint32_t>{0xFF000000u},
      std::vector<model::Stroke>(), model::TextStyle{}, model::TextBoxStyle{}, model::Stroke{},
      nullptr, 0, /*zPlane=*/7, 15)};
  const auto table = std::make_shared<KRVStyleTable>(styles);
  POISpec styled;
  styled.styling_id = table->stylingIDForStyleIndex(0, 0);
  styled.z_within_grade = 3;
  POISpec unstyled;
  // An ID that the table does not hold, so no style is found for it.
  unstyled.styling_id = model::StyleID{999999, 0};
  struct Case {
    const char* name;
    POISpec poi;
    int32_t zoom;
    std::shared_ptr<const KRVStyleTable> table;
    int32_t z_plane;
  };
  const Case cases[] = {
      {"styled at zoom 15", styled, 15, table, 7},
      {"zoom 0 has no plane", styled, 0, table, 0},
      {"no table", styled, 15, nullptr, 0},
      {"no style for the id", unstyled, 15, table, 0},
  };
  // The z plane is 7 only when a table is given, the zoom is 15 and the ID resolves; otherwise it
  // is 0. The order within the grade always comes from the point of interest.
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const auto feature =
        MakePOIFeature(c.poi, c.zoom, source, false, {}, KRVTileTypeBase(), c.table);
    CHECK(feature->order_key().z_plane == c.z_plane);
    CHECK(feature->order_key().z_within_grade == c.poi.z_within_grade);
  }
}

TEST_CASE("the minimum zoom of a tile feature's label") {
  const auto source = base::MakeReffed<LabelSource>("tiles");
  struct Case {
    bool half_zoom;
    bool rir;
    float expected;
  };
  // Without rir, the minimum zoom is one below tile zoom 15, so 14, and kShowAfterHalfZoom raises
  // it to 15.5. A rir feature gets -1 whatever its attributes.
  for (const Case& c : {Case{false, false, 14.0f}, Case{true, false, 15.5f},
                        Case{true, true, -1.0f}, Case{false, true, -1.0f}}) {
    POISpec poi;
    poi.attributes = c.half_zoom ? KRVPointOfInterest::kShowAfterHalfZoom : 0;
    CHECK(MakePOIFeature(poi, 15, source, c.rir)->min_zoom() == c.expected);
  }
}

TEST_CASE("a line feature labels its own line, or line 0 for an index past the lines") {
  const auto source = base::MakeReffed<LabelSource>("tiles");
  // Two polylines, (0,0)-(100,0) and (0,50)-(0,250), with rank 3 and no attributes.
  const auto line = MakeLineLabel({{{0, 0}, {100, 0}}, {{0, 50}, {0, 250}}}, 3, 0);
  const auto second = std::make_shared<LineLabelableFeature>(
      line, 12, source, std::set<model::IndoorID>(), false, KRVTileTypeBase(), nullptr, 1);
  const auto past = std::make_shared<LineLabelableFeature>(
      line, 12, source, std::set<model::IndoorID>(), false, KRVTileTypeBase(), nullptr, 2);
  CHECK(second->line_index() == 1);
  CHECK(second->polyline() == line->lines()[1]);
  CHECK(past->line_index() == 0);
  CHECK(past->polyline() == line->lines()[0]);
  // The location is the middle of the first line whatever the index.
  CHECK(second->location() == model::Point2D{50, 0});
  CHECK(second->rank() == 3);
  // One below tile zoom 12, as 14 was for tile zoom 15 in the point of interest test.
  CHECK(second->min_zoom() == 11.0f);
  const LabelProperties* properties = second->label_properties();
  REQUIRE(properties != nullptr);
  CHECK_FALSE(properties->required);
}

TEST_CASE("property changes stay pending until applied and reach only a live listener") {
  const auto feature = MakePOIFeature(POISpec{}, 15, base::MakeReffed<LabelSource>("tiles"));
  auto listener = std::make_shared<CountingListener>();
  feature->SetListener(listener);

  // Each update notifies the listener at once but only queues the change; label_properties keeps
  // the old values until the queue is applied.
  feature->UpdateLabelProperties([](LabelProperties* p) { p->required = true; });
  feature->UpdateLabelProperties([](LabelProperties* p) { p->secondary_label_optional = true; });
  CHECK(listener->calls == 2);
  CHECK(listener->last == feature.get());
  CHECK_FALSE(feature->label_properties()->required);

  // Applying runs both queued changes, so both flags now hold.
  feature->ApplyPendingPropertyChanges();
  CHECK(feature->label_properties()->required);
  CHECK(feature->label_properties()->secondary_label_optional);
  // Nothing pending: applying again changes nothing.
  feature->ApplyPendingPropertyChanges();
  CHECK(feature->label_properties()->required);

  // After reset, gone is expired, so the feature holds its listener only weakly. Updates are still
  // queued and applied with no listener left to reach.
  SUBCASE("a listener that went away is not called") {
    std::weak_ptr<CountingListener> gone = listener;
    listener.reset();
    CHECK(gone.expired());
    feature->UpdateLabelProperties([](LabelProperties* p) { p->required = false; });
    feature->ApplyPendingPropertyChanges();
    CHECK_FALSE(feature->label_properties()->required);
  }
  SUBCASE("a cleared listener is not called") {
    feature->ClearListener();
    feature->UpdateLabelProperties([](LabelProperties*) {});
    // Still 2, from the two updates made before the listener was cleared.
    CHECK(listener->calls == 2);
  }
}

TEST_CASE("the expired mark and the pinned flag") {
  const auto feature = MakePOIFeature(POISpec{}, 15, base::MakeReffed<LabelSource>("tiles"));
  // A new feature starts neither expired nor pinned.
  CHECK_FALSE(feature->expired());
  feature->SetExpired();
  CHECK(feature->expired());
  CHECK_FALSE(feature->pinned());
  feature->SetPinned(true);
  CHECK(feature->pinned());
}

}  // namespace
}  // namespace krvcore::vector

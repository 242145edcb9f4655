/*
 * Drives the tappable feature items against a placed map view that acts as their entity UI
 * handler. Labels and tile features are fed in, taps go through the view's tap queue, and a
 * recording receiver logs what arrives. The fixture counts how often the rendered labels are read,
 * which shows when the change token causes a rebuild.
 */
#include "mapview/tappable_feature_items.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapview/feature_test_features.h"
#include "mapview/placed_map_view_fixture.h"

namespace {

using krvcore::model::Point2D;
using Log = std::vector<std::string>;

// A placed label hit where its point is.
class PointLabelAboveTiles : public KRVFeatureItemLabel {
 public:
  explicit PointLabelAboveTiles(Point2D point) : point_(point) {}
  // The label's own address is its identity, so any two labels are distinct.
  const void* labelIdentity() const override { return this; }
  bool IsHitByTap(const krvcore::model::WrappedFrustum2D& area) const override {
    return area.ContainsPoint(point_);
  }
  // Labels draw above the tile features.
  KRVEntityTapOrdering::ZOrder zOrder() const override { return {1, 0, 0}; }
  int16_t rank() const override { return 0; }

 private:
  Point2D point_;
};

class RecordingReceiver : public KRVFeatureTapReceiver {
 public:
  void didTapFeature(const std::shared_ptr<const KRVFeature>& feature) override {
    // The logged number is the feature's type().
    log.push_back("feature " + std::to_string(feature->type()));
  }
  void didTapCallout(const std::shared_ptr<const KRVFeature>&) override {
    log.push_back("callout");
  }
  std::optional<bool> handleForceTouchOnFeature(const std::shared_ptr<const KRVFeature>&) override {
    log.push_back("firm");
    // Reports every force touch as handled, so a true result shows the force touch reached the
    // receiver.
    return true;
  }
  Log log;
};

struct FeatureItemsFixture : PlacedMapViewFixture {
  std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
  // Made with make_shared so that weak_from_this works; the fixture's receiver keeps the items'
  // weak pointer alive for the whole test.
  std::shared_ptr<KRVTappableFeatureItems> items =
      std::make_shared<KRVTappableFeatureItems>(true, receiver);
  // One token is shared by every update; mutate_state moves it.
  krvcore::base::reffed_ptr<krvcore::vector::MutableState> labelsToken =
      krvcore::base::MakeReffed<krvcore::vector::MutableState>();
  std::vector<KRVTappableFeatureItems::RenderedLabel> rendered;
  int labelReads = 0;

  FeatureItemsFixture() { items->wasBoundToEntityUIHandler(*view); }

  void UpdateLabels() {
    // The reader counts each call and returns the current rendered list.
    items->updateLabelItems(labelsToken, [&] {
      ++labelReads;
      return rendered;
    });
  }
  // Counts what the view's tap queue holds, that is, what the handler has registered.
  size_t Registered() const { return view->taps().tappableUIItems().size(); }
};

}  // namespace

TEST_CASE_FIXTURE(
    FeatureItemsFixture,
    "A tap on a point of interest reaches the receiver only while they are tappable") {
  const platform::Point at{32, 24};
  auto poi = TestPointOfInterest("Cafe", Ground(at));
  auto area = TestArea({Ground({20, 14}), Ground({44, 14}), Ground({44, 34}), Ground({20, 34})});
  rendered = {{poi, std::make_shared<PointLabelAboveTiles>(Ground(at))}};
  UpdateLabels();
  items->updateTileItems({area});
  REQUIRE(Registered() == 2);

  view->didTapAt(at);
  CHECK(receiver->log == Log{"feature 7"});  // the place wins over the area beneath it

  items->setMakePOIsTappable(false);
  // Turning the flag off unregisters the POI item from the handler.
  CHECK(Registered() == 1);                   // the place left the tap queue at once
  CHECK(items->labelTapItems().size() == 1);  // but stays in its set
  view->didTapAt(at);
  // With the place gone from the queue, the same tap reaches the area.
  CHECK(receiver->log == Log{"feature 7", "feature 3"});
  // An item that kept a tap of its own reaches nobody while places are not tappable.
  items->labelTapItems().items()[0]->wasTapped();
  CHECK_FALSE(items->labelTapItems().items()[0]->handleForceTouch());
  CHECK(receiver->log.size() == 2);

  items->setMakePOIsTappable(true);
  CHECK(Registered() == 2);
  view->didTapAt(at);
  CHECK(receiver->log.back() == "feature 7");
  // With the flag back on, the receiver's true comes through the force touch.
  CHECK(items->labelTapItems().items()[0]->handleForceTouch());
}

TEST_CASE_FIXTURE(FeatureItemsFixture, "Item sets follow the tiles and the labels") {
  auto a = TestPointOfInterest("a", Ground({10, 10}));
  auto b = TestPointOfInterest("b", Ground({50, 30}));
  auto line = TestLine({Ground({0, 0}), Ground({60, 40})});
  auto quiet = TestLine({Ground({0, 0}), Ground({60, 40})}, false);

  SUBCASE("the same feature twice gives one item, one not clickable none") {
    // The repeated line collapses to one item and the non-clickable line gives none, leaving line,
    // a and b.
    items->updateTileItems({line, line, quiet, a, b});
    CHECK(items->tileTapItems().size() == 3);
    CHECK(Registered() == 3);
    // Each update makes new items: the old ones leave and the new ones come.
    auto before = items->tileTapItems().items();
    items->updateTileItems({line});
    CHECK(Registered() == 1);
    // The new item is checked against both old positions because the set is ordered by address.
    CHECK(items->tileTapItems().items()[0] != before[0]);
    CHECK(items->tileTapItems().items()[0] != before[1]);
    items->updateTileItems({});
    CHECK(Registered() == 0);
  }
  SUBCASE("label items are rebuilt only when the labels' token moved") {
    rendered = {{a, std::make_shared<PointLabelAboveTiles>(Ground({10, 10}))}};
    UpdateLabels();
    CHECK(labelReads == 1);  // a new tracker counts as a change
    UpdateLabels();
    CHECK(labelReads == 1);
    rendered.push_back({b, std::make_shared<PointLabelAboveTiles>(Ground({50, 30}))});
    // The label without a feature is skipped, so only a and b get items.
    rendered.push_back({nullptr, std::make_shared<PointLabelAboveTiles>(Ground({1, 1}))});
    labelsToken->mutate_state();
    UpdateLabels();
    CHECK(labelReads == 2);
    CHECK(items->labelTapItems().size() == 2);
    CHECK(Registered() == 2);
    // Without a token there is nothing to read.
    KRVTappableFeatureItems fresh(true, receiver);
    fresh.updateLabelItems(nullptr, [&] {
      ++labelReads;
      return rendered;
    });
    CHECK(labelReads == 2);
  }
  SUBCASE("after the items are removed, the next updates register everything anew") {
    rendered = {{a, std::make_shared<PointLabelAboveTiles>(Ground({10, 10}))}};
    UpdateLabels();
    items->updateTileItems({line, b});
    REQUIRE(Registered() == 3);
    items->removeTappableItems();
    CHECK(Registered() == 0);
    CHECK(items->tileTapItems().empty());
    CHECK(items->labelTapItems().empty());
    // The token did not move, yet the new tracker reads the labels again.
    UpdateLabels();
    items->updateTileItems({line, b});
    CHECK(Registered() == 3);
    // Two reads: the first update and the rebuild after the tracker was reset.
    CHECK(labelReads == 2);
  }
  SUBCASE("without a handler the sets still follow every update") {
    items->wasReleasedFromEntityUIHandler(*view);
    // The set fills even though nothing is registered.
    items->updateTileItems({line, b});
    CHECK(items->tileTapItems().size() == 2);
    CHECK(Registered() == 0);
  }
}

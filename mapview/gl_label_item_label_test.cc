/*
 * Checks that rendered labels become feature items: a label and its rendering clone give matching
 * items, the POI's rank and within-grade z carry into the tap ordering, and hit tests follow the
 * label's own shape.
 */
#include "mapview/gl_label_item_label.h"

#include <doctest/doctest.h>

#include <memory>

#include "labels/test_label_test_support.h"
#include "vector/camera_test_support.h"
#include "vector/label_source.h"
#include "vector/labelable_feature_test_support.h"

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::vector::testing::MakePOIFeature;
using krvcore::vector::testing::POISpec;
using krvcore::vector::testing::TestLabel;
using krvcore::vector::testing::TestLabelShape;

TEST_CASE("Rendered labels become items hit, ordered and matched like their labels") {
  auto source = krvcore::base::MakeReffed<krvcore::vector::LabelSource>("test", false, false);
  POISpec spec;
  spec.location = {1000, 1000};
  spec.rank = 4;
  spec.attributes = KRVPointOfInterest::kClickable;
  spec.z_within_grade = 9;
  // A clickable POI at (1000, 1000) with rank 4 and within-grade z 9, which the item's tap
  // ordering should report.
  auto feature = MakePOIFeature(spec, 15, source);
  TestLabelShape shape;
  shape.primary = Rectangle2D(900, 900, 1100, 1100);
  auto label = krvcore::base::reffed_ptr<krvcore::vector::GLLabel>(new TestLabel(feature, shape),
                                                                   krvcore::base::kAdoptRef);
  // The rendering thread's clone is the same label.
  auto clone = label->Clone(nullptr);

  // The null entry is dropped, so only the label and its clone remain.
  const auto rendered = KRVRenderedLabelsForTapItems({label, clone, nullptr});
  REQUIRE(rendered.size() == 2);
  auto item = KRVFeatureEntityUIItem::itemWithFeature(rendered[0].first, rendered[0].second);
  auto twin = KRVFeatureEntityUIItem::itemWithFeature(rendered[1].first, rendered[1].second);
  REQUIRE(item);
  // The clone matches its original because both share one label identity.
  CHECK(item->matchesTappableUIItem(*twin));
  CHECK(item->tapOrdering().rank == 4);
  CHECK(item->tapOrdering().zOrder.third == 9);

  auto camera = krvcore::vector::testing::MakeCamera({"", {1000, 1000}, 15, 0, 0, 100, 100, 1});
  // This region lies inside the label's primary shape (900 to 1100 on each axis), so it hits. The
  // region near (5000, 5000) lies outside it and misses.
  const krvcore::model::WrappedFrustum2D on({950, 950}, {1050, 950}, {950, 1050}, {1050, 1050});
  const krvcore::model::WrappedFrustum2D off({5000, 5000}, {5100, 5000}, {5000, 5100},
                                             {5100, 5100});
  CHECK(item->isHitByTap(on, {50, 50}, *camera));
  CHECK_FALSE(item->isHitByTap(off, {50, 50}, *camera));
}

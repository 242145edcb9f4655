/*
 * Tests the point-of-interest builder through its two outputs: the style table and the feature it
 * makes. They check what each builder setting turns into, including which elements appear, which
 * style IDs they resolve to, where the title sits, and which attribute bits are set. One test also
 * makes a feature of an application subclass, to show the class factory is what constructs it.
 */
#include "mapview/point_of_interest_builder.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/label_element.h"
#include "tiles/model_style.h"
#include "tiles/model_style_icon.h"
#include "tiles/model_style_text.h"

namespace {

using krvcore::model::LabelElement;
using krvcore::model::StyleID;

// A feature class of the application's own, made through the builder.
class DevicePointOfInterest : public KRVPointOfInterest {
 public:
  using KRVPointOfInterest::KRVPointOfInterest;
};

// A builder that makes plain KRVPointOfInterest features, with every setting at its default.
KRVPointOfInterestBuilder Builder() {
  return KRVPointOfInterestBuilder(KRVPointOfInterestClassOf<KRVPointOfInterest>());
}

// A 4 by 4 image in a 32-bit format: 16 pixels of 4 bytes each fill the 64 bytes given.
std::shared_ptr<const platform::Image> RedSquare() {
  return platform::Image::withPixels(
      4, 4, platform::PixelFormat::ARGB32Premultiplied,
      std::vector<uint8_t>{0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff,
                           0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff,
                           0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff,
                           0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff});
}

}  // namespace

TEST_CASE("A builder with neither title nor icon makes no feature and an empty table") {
  const auto builder = Builder();
  CHECK(builder.pointOfInterest() == nullptr);
  const auto table = builder.styleTable();
  REQUIRE(table);
  CHECK(table->stylesForStylingID(KRVPointOfInterestBuilder::kIconStyleID) == nullptr);
  CHECK(table->stylesForStylingID(KRVPointOfInterestBuilder::kTitleStyleID) == nullptr);
  // Asking for the style at an index beyond the table's gives StyleID{0, 0}; here index 0 is
  // already out of range.
  CHECK(table->stylingIDForStyleIndex(0, 0) == StyleID{0, 0});
}

TEST_CASE("A titled icon of the application's class resolves its elements through its table") {
  // The application class is passed in; later, a dynamic cast shows that the builder made that
  // class.
  KRVPointOfInterestBuilder builder(KRVPointOfInterestClassOf<DevicePointOfInterest>());
  const krvcore::model::Point2D location{123456, -654321};
  const krvcore::model::FeatureID serverID(7, 42);
  builder.setLocation(location);
  builder.setServerID(serverID);
  builder.setIconURL("icons/pin");
  builder.setIconScaleDownFactor(2);
  builder.setTitle("Café");
  builder.setTitleColor(0xFF102030);
  builder.setTitleSize(14);

  const auto table = builder.styleTable();
  // The table lists the icon style, then the title style.
  CHECK(table->stylingIDForStyleIndex(0, 0) == KRVPointOfInterestBuilder::kIconStyleID);
  CHECK(table->stylingIDForStyleIndex(1, 0) == KRVPointOfInterestBuilder::kTitleStyleID);
  // Only two styles exist, so index 2 falls outside the table.
  CHECK(table->stylingIDForStyleIndex(2, 0) == StyleID{0, 0});
  const auto iconStyles = table->stylesForStylingID(KRVPointOfInterestBuilder::kIconStyleID);
  const auto titleStyles = table->stylesForStylingID(KRVPointOfInterestBuilder::kTitleStyleID);
  REQUIRE(iconStyles);
  REQUIRE(titleStyles);
  REQUIRE(iconStyles->size() == 1);
  REQUIRE(titleStyles->size() == 1);
  const KRVModelStyle& iconStyle = *iconStyles->front();
  const KRVModelStyle& titleStyle = *titleStyles->front();
  CHECK(iconStyle.componentFlags() == KRVModelStyle::kComponentIcon);
  // The icon style was built with an empty text style, so its outline width is the text style's
  // default, not the title's 3.
  CHECK(iconStyle.textStyle().outline_width_ == krvcore::model::TextStyle::kDefaultOutlineWidth);
  REQUIRE(iconStyle.icon());
  CHECK(iconStyle.icon()->scaleDownFactor() == 2);
  REQUIRE(iconStyle.icon()->layers().size() == 1);
  CHECK(iconStyle.icon()->layers()[0]->URLString() == "icons/pin");
  CHECK(titleStyle.componentFlags() == KRVModelStyle::kComponentTextStyle);
  CHECK(titleStyle.icon() == nullptr);
  const krvcore::model::TextStyle& text = titleStyle.textStyle();
  CHECK(text.color_ == 0xFF102030);
  // The outline colour was never set, so it keeps the builder's default.
  CHECK(text.outline_color_ == 0x7FFFFFFF);
  CHECK(text.outline_width_ == 3.0f);
  CHECK(text.size_ == 14);
  CHECK(text.leading_ratio_ == 1.0f);
  CHECK(text.tracking_ratio_ == 0);
  for (const KRVModelStyle* style : {&iconStyle, &titleStyle}) {
    CHECK(style->zPlane() == std::numeric_limits<int32_t>::max());
    CHECK(style->tileZoom() == -1);
  }

  const auto feature = builder.pointOfInterest();
  REQUIRE(feature);
  CHECK(std::dynamic_pointer_cast<DevicePointOfInterest>(feature) != nullptr);
  // The icon comes from the style, the title from its own style.
  const auto& primary = feature->primaryLabelGroup().elements();
  REQUIRE(primary.size() == 1);
  CHECK(primary[0].type == LabelElement::kIcon);
  CHECK(primary[0].text.empty());
  CHECK(primary[0].icon == nullptr);
  // The element's own icon is null; it resolves to the icon style's icon only through the table.
  CHECK(primary[0].IconWithStyleTable(table.get(), 10) == iconStyle.icon());
  const auto& secondary = feature->secondaryLabelGroup();
  CHECK(secondary.alignment() == krvcore::model::kDefaultLabelAlignment);
  REQUIRE(secondary.elements().size() == 1);
  CHECK(secondary.elements()[0].type == LabelElement::kText);
  CHECK(secondary.elements()[0].text == "Café");
  CHECK(table->styleForStylingID(secondary.elements()[0].style_id, 10)->textStyle() == text);

  CHECK(feature->renderOpInfo().serverRenderOpIndex() == 0);
  CHECK(feature->renderOpInfo().featureMetadata() != nullptr);
  CHECK(feature->renderOpInfo().zGrade() == std::numeric_limits<int32_t>::max());
  CHECK(feature->renderOpInfo().zWithinGrade() == 0);
  CHECK(feature->extensions() == nullptr);
  CHECK(feature->sourceTileZoom() == -1);
  CHECK(feature->location() == location);
  CHECK(feature->serverID() == serverID);
  REQUIRE(feature->absolutePositions().size() == 1);
  krvcore::model::AbsolutePosition position;
  position.position = location;
  CHECK(feature->absolutePositions()[0] == position);
  // No title position was set, so the default 0 gives the fallback alignment 0x76.
  CHECK(feature->relativePositions() == std::vector<krvcore::model::Alignment>{0x76});
  CHECK(feature->stylingID() == StyleID{0, 0});
  CHECK(feature->rank() == 32767);
  CHECK(feature->minZoomLevel() == -1);
  CHECK(feature->maxZoomLevel() == 22);
  // Required, secondary-optional and clickable, as the tappable default is on.
  CHECK(feature->attributes() == 0x3010);
  CHECK(feature->isClickable());
  CHECK(feature->name() == "Café");
  // The primary relative position is a fixed constant in the builder and does not depend on the
  // title position.
  CHECK(feature->primaryRelativePosition() == 0x50);
}

TEST_CASE("A builder's icon, title and switches shape its feature") {
  SUBCASE("a title alone is the primary group, and the secondary group is empty") {
    auto builder = Builder();
    builder.setTitle("Here");
    const auto feature = builder.pointOfInterest();
    REQUIRE(feature);
    REQUIRE(feature->primaryLabelGroup().elements().size() == 1);
    CHECK(feature->primaryLabelGroup().elements()[0].text == "Here");
    CHECK(feature->primaryLabelGroup().elements()[0].style_id ==
          KRVPointOfInterestBuilder::kTitleStyleID);
    CHECK(feature->secondaryLabelGroup().elements().empty());
    const auto table = builder.styleTable();
    CHECK(table->stylingIDForStyleIndex(0, 0) == KRVPointOfInterestBuilder::kTitleStyleID);
    CHECK(table->stylesForStylingID(KRVPointOfInterestBuilder::kIconStyleID) == nullptr);
  }
  SUBCASE("a URL and an image together give the URL's icon; an image alone its own") {
    auto builder = Builder();
    const auto image = RedSquare();
    builder.setIcon(image);
    // Each call builds a fresh table, so it reflects the builder's settings at that moment.
    auto layer = [&] {
      const auto styles =
          builder.styleTable()->stylesForStylingID(KRVPointOfInterestBuilder::kIconStyleID);
      REQUIRE(styles);
      return styles->front()->icon()->layers().at(0);
    };
    CHECK(layer()->image() == image);
    CHECK(layer()->URLString().empty());
    // With the URL set as well, the URL wins, and the icon layer no longer carries the image.
    builder.setIconURL("icons/pin");
    CHECK(layer()->URLString() == "icons/pin");
    CHECK(layer()->image() == nullptr);
    // An icon without a title: an empty secondary group.
    const auto feature = builder.pointOfInterest();
    REQUIRE(feature);
    CHECK(feature->secondaryLabelGroup().elements().empty());
    // The name copies the title, so an icon without a title has an empty name.
    CHECK(feature->name().empty());
  }
  SUBCASE("title positions place the title around the icon") {
    struct Case {
      int64_t position;
      krvcore::model::Alignment alignment;
    };
    // Positions 0, 4 and -1 all fall to the default alignment.
    for (const Case c : {Case{1, 0x67}, Case{2, 0x9D}, Case{3, 0xD9}, Case{0, 0x76}, Case{4, 0x76},
                         Case{-1, 0x76}}) {
      CAPTURE(c.position);
      auto builder = Builder();
      // An icon is set so the feature exists even without a title.
      builder.setIconURL("icons/pin");
      builder.setTitlePosition(c.position);
      CHECK(builder.secondaryRelativePosition() == c.alignment);
      CHECK(builder.pointOfInterest()->relativePositions() ==
            std::vector<krvcore::model::Alignment>{c.alignment});
    }
  }
  SUBCASE("a non-tappable point is required but not clickable") {
    auto builder = Builder();
    builder.setTitle("Here");
    builder.setTappable(false);
    const auto feature = builder.pointOfInterest();
    // Without tappable, the clickable bit is dropped from 0x3010 to give 0x3000, and the other two
    // flags stay set.
    CHECK(feature->attributes() == 0x3000);
    CHECK_FALSE(feature->isClickable());
    CHECK(feature->isRequiredWithoutClobbering());
    CHECK(feature->isSecondaryLabelOptional());
  }
}

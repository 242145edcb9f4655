/*
 * Builds the icon-and-title style table and the point-of-interest feature for a point made on the
 * device. `styleTable` gives each present element its own single-style entry, and
 * `pointOfInterest` gives each element the matching style ID, so the feature's elements resolve
 * only through that table. The feature itself comes from the class factory given to the
 * constructor, which lets callers make a subclass from the same parts.
 */
#include "mapview/point_of_interest_builder.h"

#include <limits>

#include "model/label_element.h"
#include "model/style_table_ids.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/model_style.h"
#include "tiles/model_style_icon.h"
#include "tiles/model_style_text.h"

namespace {

// The highest z, so these styles and the feature's render grade sit above every tile feature.
constexpr int32_t kTopZ = std::numeric_limits<int32_t>::max();
// -1 is the tile zoom these styles carry; the tests read it back as the style's tile zoom.
constexpr int32_t kAnyTileZoom = -1;
// Device-made points rank below none and show from the first to the last zoom of the map.
constexpr int16_t kRank = 32767;
constexpr int32_t kMinTileZoom = -1;
constexpr int32_t kMaxTileZoom = 22;
constexpr krvcore::model::Alignment kPrimaryRelativePosition = 0x50;
constexpr float kTitleOutlineWidth = 3.0f;

// One style with only the given components set: no fill colours, no strokes, a default text box,
// top z and tile zoom -1. The icon style gets an empty text style, so its outline width stays at
// the text style's default.
std::shared_ptr<KRVModelStyle> MakeStyle(uint8_t components, krvcore::model::TextStyle text,
                                         std::shared_ptr<KRVModelStyleIcon> icon) {
  return std::make_shared<KRVModelStyle>(components, std::vector<uint32_t>{},
                                         std::vector<krvcore::model::Stroke>{}, text,
                                         krvcore::model::TextBoxStyle{}, krvcore::model::Stroke{},
                                         std::move(icon), 0, kTopZ, kAnyTileZoom);
}

}  // namespace

KRVPointOfInterestBuilder::KRVPointOfInterestBuilder(KRVPointOfInterestClass pointOfInterestClass)
    : pointOfInterestClass_(std::move(pointOfInterestClass)) {}

// Titles 1 to 3 pick their own alignment, and any other value, including the default 0, a negative
// or one above 3, falls to the default case. For example, title position 4 and title position -1
// both give 0x76.
krvcore::model::Alignment KRVPointOfInterestBuilder::secondaryRelativePosition() const {
  switch (titlePosition_) {
    case 1:
      return 0x67;
    case 2:
      return 0x9D;
    case 3:
      return 0xD9;
    default:
      return 0x76;
  }
}

std::shared_ptr<KRVStyleTable> KRVPointOfInterestBuilder::styleTable() const {
  KRVStyleTable::StylesMap styles;
  std::vector<int64_t> orderedIDs;
  std::shared_ptr<KRVModelStyleIcon> icon;
  // When both are set, a URL wins over an image. The icon then holds one layer with the URL and no
  // image, and the image only counts when the URL is empty.
  if (!iconURL_.empty()) {
    icon = std::make_shared<KRVModelStyleIcon>(iconURL_, iconScaleDownFactor_, 0);
  } else if (icon_) {
    icon = std::make_shared<KRVModelStyleIcon>(icon_, iconScaleDownFactor_, 0);
  }
  if (icon) {
    styles[kIconStyleID] = std::make_shared<const KRVModelStyleArray>(KRVModelStyleArray{
        MakeStyle(KRVModelStyle::kComponentIcon, krvcore::model::TextStyle{}, std::move(icon))});
    // The icon is pushed first, so its style index is 0 whenever there is an icon, and the title's
    // is 0 or 1.
    orderedIDs.push_back(kIconStyleID.style_id);
  }
  // With neither an icon nor a title, the table is still made, but it has no styles and no ordered
  // IDs.
  if (!title_.empty()) {
    krvcore::model::TextStyle text;
    text.color_ = titleColor_;
    text.outline_color_ = titleOutlineColor_;
    // The outline width is fixed at 3 and is not set through the builder; only the colour, outline
    // colour and size are.
    text.outline_width_ = kTitleOutlineWidth;
    text.size_ = titleSize_;
    text.leading_ratio_ = 1.0f;
    text.tracking_ratio_ = 0;
    text.attributes_ = 0;
    styles[kTitleStyleID] = std::make_shared<const KRVModelStyleArray>(
        KRVModelStyleArray{MakeStyle(KRVModelStyle::kComponentTextStyle, text, nullptr)});
    orderedIDs.push_back(kTitleStyleID.style_id);
  }
  return std::make_shared<KRVStyleTable>(std::move(styles), std::move(orderedIDs),
                                         std::vector<int32_t>{}, false, 0);
}

std::shared_ptr<KRVPointOfInterest> KRVPointOfInterestBuilder::pointOfInterest() const {
  using krvcore::model::LabelElement;
  using krvcore::model::LabelGroup;
  // This stays an empty group without a title. It becomes the secondary group of an icon, which
  // leaves that group with no elements.
  LabelGroup titleGroup;
  if (!title_.empty()) {
    std::vector<LabelElement> elements;
    elements.push_back(LabelElement::MakeTextElement(std::string(title_), kTitleStyleID));
    titleGroup = LabelGroup(std::move(elements), krvcore::model::kDefaultLabelAlignment);
  }
  KRVPointOfInterestParts parts;
  // Render op index 0 and the roadwise feature metadata, with z grade at the top and 0 within the
  // grade.
  parts.renderOpInfo = KRVRenderOpInfo(0, KRVx_TVBRoadwiseFeatureMetadata::message(), kTopZ, 0);
  // Without an icon, the title moves up to the primary group and the secondary group stays empty.
  // Without a title as well, no feature is made.
  if (!hasIcon()) {
    if (title_.empty()) return nullptr;
    parts.primaryLabelGroup = std::move(titleGroup);
  } else {
    // The icon comes from the style, so the URL's image can arrive later.
    std::vector<LabelElement> elements;
    // An icon element with no text and no image of its own, pointing at the icon style ID; its
    // icon is found by looking that ID up in the table.
    elements.emplace_back(LabelElement::kIcon, std::string(), kIconStyleID, 0.0f, nullptr);
    parts.primaryLabelGroup =
        LabelGroup(std::move(elements), krvcore::model::kDefaultLabelAlignment);
    parts.secondaryLabelGroup = std::move(titleGroup);
  }
  int32_t attributes =
      KRVPointOfInterest::kRequiredWithoutClobbering | KRVPointOfInterest::kSecondaryLabelOptional;
  // Required and secondary-optional are always set; tappable adds only the clickable bit. The
  // tests read 0x3010 with it and 0x3000 without.
  if (tappable_) attributes |= KRVPointOfInterest::kClickable;

  parts.sourceTileZoom = -1;
  parts.location = location_;
  parts.serverID = serverID_;
  krvcore::model::AbsolutePosition position;
  position.position = location_;
  // A single absolute position at the location, plus one relative position for the title around
  // the icon.
  parts.absolutePositions = {position};
  parts.relativePositions = {secondaryRelativePosition()};
  // The elements carry their own style IDs, so the feature only gets the table's default styling
  // ID, which the tests read as StyleID{0, 0}.
  parts.stylingID = KRVx_kStyleTable_DefaultStylingID;
  parts.rank = kRank;
  parts.minTileZoom = kMinTileZoom;
  parts.maxTileZoom = kMaxTileZoom;
  parts.attributes = attributes;
  parts.name = title_;
  parts.primaryRelativePosition = kPrimaryRelativePosition;
  return pointOfInterestClass_(std::move(parts));
}

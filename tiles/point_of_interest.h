/*
 * Declares the point-of-interest feature and the extensions it keeps from its op. A point is fixed
 * at construction except for its override style table. That table is held in an atomic shared
 * pointer, so one thread can replace it while another reads it. All label flags live in one
 * attributes word, which the predicates below test bit by bit. Points are normally made by
 * unpackedWithProto from a label op.
 */
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/absolute_position.h"
#include "model/label_group.h"
#include "model/point_2d.h"
#include "tiles/feature.h"

class KRVLLoggingMetadata;
class KRVStyleTable;
class KRVWireContext;
class KRVx_TVBCLabelRenderOp;

// What a point of interest keeps of its op beyond the label: its logging metadata.
class KRVPointOfInterestExtensions {
 public:
  // The logging metadata may be null when the op carried none.
  explicit KRVPointOfInterestExtensions(std::shared_ptr<const KRVLLoggingMetadata> loggingMetadata)
      : loggingMetadata_(std::move(loggingMetadata)) {}
  const std::shared_ptr<const KRVLLoggingMetadata>& loggingMetadata() const {
    return loggingMetadata_;
  }

 private:
  std::shared_ptr<const KRVLLoggingMetadata> loggingMetadata_;
};

// A label anchored at one point of the map: a place name, a shop or station icon with its name,
// an incident, an ad, a search result.
class KRVPointOfInterest : public KRVFeatureWithServerID {
 public:
  // Bit flags of the attributes word, combined by OR; kPositionApplicabilityBits is a two-bit mask
  // rather than a single flag. unpackedWithProto sets none of the mask bits, so they arrive only
  // through the constructor's attributes argument.
  enum Attribute : int32_t {
    kPositionApplicabilityBits = 0xC,
    kClickable = 0x10,
    kNameFromDisplayName = 0x80,
    kHasAnchorPoint = 0x200,
    kSearchResult = 0x400,
    kRequiredWithClobbering = 0x800,
    kRequiredWithoutClobbering = 0x1000,
    kSecondaryLabelOptional = 0x2000,
    kShowAfterHalfZoom = 0x4000,
    kHideWhenTilted = 0x20000,
    // Stored with the opposite sense: canFlip is true while this bit is clear, so an attributes
    // value of zero allows flipping.
    kCannotFlip = 0x10000000,
  };

  // A maximum zoom of -1 stands for the model's largest zoom, 30.
  KRVPointOfInterest(
      KRVRenderOpInfo renderOpInfo, std::shared_ptr<const KRVPointOfInterestExtensions> extensions,
      int32_t sourceTileZoom, krvcore::model::Point2D location, krvcore::model::FeatureID serverID,
      std::vector<krvcore::model::AbsolutePosition> absolutePositions,
      krvcore::model::LabelGroup primaryLabelGroup, krvcore::model::LabelGroup secondaryLabelGroup,
      std::vector<krvcore::model::Alignment> relativePositions, krvcore::model::StyleID stylingID,
      int16_t rank, int32_t minTileZoom, int32_t maxTileZoom, int32_t attributes, std::string name,
      krvcore::model::Alignment primaryRelativePosition);

  // Null when the op has no point position.
  static std::shared_ptr<KRVPointOfInterest> unpackedWithProto(const KRVx_TVBCLabelRenderOp& op,
                                                               const KRVWireContext& context);

  int32_t type() const override { return KRVFeatureTypePointOfInterest; }
  const KRVRenderOpInfo& renderOpInfo() const override { return renderOpInfo_; }
  int16_t rank() const override { return rank_; }
  krvcore::model::StyleID stylingID() const override { return stylingID_; }
  // For points built by unpackedWithProto, this is true for a valid server identifier or for
  // incident or ad metadata.
  bool isClickable() const override { return (attributes_ & kClickable) != 0; }
  krvcore::model::FeatureID serverID() const override { return serverID_; }
  std::string description() const override;

  const std::shared_ptr<const KRVPointOfInterestExtensions>& extensions() const {
    return extensions_;
  }
  int32_t sourceTileZoom() const { return sourceTileZoom_; }
  krvcore::model::Point2D location() const { return location_; }
  const std::vector<krvcore::model::AbsolutePosition>& absolutePositions() const {
    return absolutePositions_;
  }
  const krvcore::model::LabelGroup& primaryLabelGroup() const { return primaryLabelGroup_; }
  const krvcore::model::LabelGroup& secondaryLabelGroup() const { return secondaryLabelGroup_; }
  const std::vector<krvcore::model::Alignment>& relativePositions() const {
    return relativePositions_;
  }
  // The primary label's alignment: 0x50 for proto points unless the op gave an anchor point.
  krvcore::model::Alignment primaryRelativePosition() const { return primaryRelativePosition_; }
  int32_t minZoomLevel() const { return minZoomLevel_; }
  int32_t maxZoomLevel() const { return maxZoomLevel_; }
  int32_t attributes() const { return attributes_; }
  const std::string& name() const { return name_; }
  const std::optional<std::string>& snippet() const { return snippet_; }
  // Each reader gets its own owning pointer, so a table stays alive while in use even if a new one
  // is set meanwhile.
  std::shared_ptr<KRVStyleTable> overrideStyleTable() const { return overrideStyleTable_.load(); }
  void setOverrideStyleTable(std::shared_ptr<KRVStyleTable> table) {
    overrideStyleTable_.store(std::move(table));
  }

  // Returned unshifted, so the result is 0, 4, 8 or 12.
  int32_t positionApplicabilityBits() const { return attributes_ & kPositionApplicabilityBits; }
  bool isSearchResult() const { return (attributes_ & kSearchResult) != 0; }
  bool isRequiredWithClobbering() const { return (attributes_ & kRequiredWithClobbering) != 0; }
  bool isRequiredWithoutClobbering() const {
    return (attributes_ & kRequiredWithoutClobbering) != 0;
  }
  // True when either kind of required bit is set.
  bool isRequired() const { return isRequiredWithClobbering() || isRequiredWithoutClobbering(); }
  bool isSecondaryLabelOptional() const { return (attributes_ & kSecondaryLabelOptional) != 0; }
  bool shouldShowAfterHalfZoom() const { return (attributes_ & kShowAfterHalfZoom) != 0; }
  bool shouldHideLabelWhenTilted() const { return (attributes_ & kHideWhenTilted) != 0; }
  bool canFlip() const { return (attributes_ & kCannotFlip) == 0; }
  bool isIncident() const;
  bool isAd() const;
  // Ads count here; incidents and search results do not.
  bool isDeftmapsPOI() const { return !isIncident() && !isSearchResult(); }
  // The entity's query from the entity metadata, when there is one.
  std::optional<std::string> query() const;
  // The server identifier when valid, else the entity's feature id text parsed, else the
  // (invalid) server identifier.
  krvcore::model::FeatureID fullFeatureID() const;

 private:
  KRVRenderOpInfo renderOpInfo_;
  std::shared_ptr<const KRVPointOfInterestExtensions> extensions_;
  int32_t sourceTileZoom_;
  // Equals the point of the single absolute position for points built from a proto.
  krvcore::model::Point2D location_;
  krvcore::model::FeatureID serverID_;
  std::vector<krvcore::model::AbsolutePosition> absolutePositions_;
  krvcore::model::LabelGroup primaryLabelGroup_;
  krvcore::model::LabelGroup secondaryLabelGroup_;
  std::vector<krvcore::model::Alignment> relativePositions_;
  krvcore::model::StyleID stylingID_;
  int16_t rank_;
  int32_t minZoomLevel_;
  // The constructor has already replaced -1 with the model's largest zoom.
  int32_t maxZoomLevel_;
  // A combination of the Attribute bits.
  int32_t attributes_;
  std::string name_;
  std::optional<std::string> snippet_;
  krvcore::model::Alignment primaryRelativePosition_;
  // Null until setOverrideStyleTable is called; the atomic allows loads and stores from different
  // threads.
  std::atomic<std::shared_ptr<KRVStyleTable>> overrideStyleTable_;
};

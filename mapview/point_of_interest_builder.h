#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/absolute_position.h"
#include "model/feature_id.h"
#include "model/label_group.h"
#include "model/point_2d.h"
#include "model/style_id.h"
#include "platform/graphics/image.h"
#include "tiles/point_of_interest.h"
#include "tiles/render_op_info.h"
#include "tiles/style_table.h"

// Everything a point of interest is constructed from, in the constructor's order.
struct KRVPointOfInterestParts {
  KRVRenderOpInfo renderOpInfo{0, nullptr, 0, 0};
  std::shared_ptr<const KRVPointOfInterestExtensions> extensions;
  int32_t sourceTileZoom = -1;
  krvcore::model::Point2D location;
  krvcore::model::FeatureID serverID;
  std::vector<krvcore::model::AbsolutePosition> absolutePositions;
  krvcore::model::LabelGroup primaryLabelGroup;
  krvcore::model::LabelGroup secondaryLabelGroup;
  std::vector<krvcore::model::Alignment> relativePositions;
  krvcore::model::StyleID stylingID;
  int16_t rank = 0;
  int32_t minTileZoom = 0;
  int32_t maxTileZoom = 0;
  int32_t attributes = 0;
  std::string name;
  krvcore::model::Alignment primaryRelativePosition = 0;
};

// The class of point of interest a builder makes: KRVPointOfInterest or a subclass constructed
// with the same arguments.
using KRVPointOfInterestClass =
    std::function<std::shared_ptr<KRVPointOfInterest>(KRVPointOfInterestParts&&)>;

template <class T>
KRVPointOfInterestClass KRVPointOfInterestClassOf() {
  return [](KRVPointOfInterestParts&& p) -> std::shared_ptr<KRVPointOfInterest> {
    return std::make_shared<T>(
        std::move(p.renderOpInfo), std::move(p.extensions), p.sourceTileZoom, p.location,
        p.serverID, std::move(p.absolutePositions), std::move(p.primaryLabelGroup),
        std::move(p.secondaryLabelGroup), std::move(p.relativePositions), p.stylingID, p.rank,
        p.minTileZoom, p.maxTileZoom, p.attributes, std::move(p.name), p.primaryRelativePosition);
  };
}

// Makes a point of interest on the device, without a tile: an icon (from a URL or an image) and
// a title at a world point, with the small style table that styles exactly those two elements.
// To the labelling code it looks like any point of interest from a tile. The icon behind a URL
// is fetched later by the label icon pipeline, never here.
class KRVPointOfInterestBuilder {
 public:
  static constexpr krvcore::model::StyleID kIconStyleID{0x30000000, 0};
  static constexpr krvcore::model::StyleID kTitleStyleID{0x30000001, 0};

  explicit KRVPointOfInterestBuilder(KRVPointOfInterestClass pointOfInterestClass);

  krvcore::model::Point2D location() const { return location_; }
  void setLocation(krvcore::model::Point2D location) { location_ = location; }
  krvcore::model::FeatureID serverID() const { return serverID_; }
  void setServerID(krvcore::model::FeatureID serverID) { serverID_ = serverID; }
  const std::string& iconURL() const { return iconURL_; }
  void setIconURL(std::string iconURL) { iconURL_ = std::move(iconURL); }
  const std::shared_ptr<const platform::Image>& icon() const { return icon_; }
  void setIcon(std::shared_ptr<const platform::Image> icon) { icon_ = std::move(icon); }
  uint8_t iconScaleDownFactor() const { return iconScaleDownFactor_; }
  void setIconScaleDownFactor(uint8_t factor) { iconScaleDownFactor_ = factor; }
  bool isTappable() const { return tappable_; }
  void setTappable(bool tappable) { tappable_ = tappable; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  int64_t titlePosition() const { return titlePosition_; }
  void setTitlePosition(int64_t position) { titlePosition_ = position; }
  uint32_t titleColor() const { return titleColor_; }
  void setTitleColor(uint32_t color) { titleColor_ = color; }
  uint32_t titleOutlineColor() const { return titleOutlineColor_; }
  void setTitleOutlineColor(uint32_t color) { titleOutlineColor_ = color; }
  uint8_t titleSize() const { return titleSize_; }
  void setTitleSize(uint8_t size) { titleSize_ = size; }

  // Where the title sits relative to the icon: 0x67, 0x9D or 0xD9 for title positions 1, 2 and
  // 3; 0x76 otherwise.
  krvcore::model::Alignment secondaryRelativePosition() const;
  // A new table with the icon style (when there is an icon) and the title style (when there is
  // a title), in that order.
  std::shared_ptr<KRVStyleTable> styleTable() const;
  // A new feature; null with neither an icon nor a title.
  std::shared_ptr<KRVPointOfInterest> pointOfInterest() const;

 private:
  bool hasIcon() const { return !iconURL_.empty() || icon_ != nullptr; }

  KRVPointOfInterestClass pointOfInterestClass_;
  krvcore::model::Point2D location_;
  krvcore::model::FeatureID serverID_;
  std::string iconURL_;
  std::shared_ptr<const platform::Image> icon_;
  uint8_t iconScaleDownFactor_ = 1;
  bool tappable_ = true;
  std::string title_;
  int64_t titlePosition_ = 0;
  uint32_t titleColor_ = 0xFF3D3834;
  uint32_t titleOutlineColor_ = 0x7FFFFFFF;
  uint8_t titleSize_ = 11;
};

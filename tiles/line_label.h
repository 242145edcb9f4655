/*
 * Declares KRVLineLabel, a KRVLine that also carries label groups, an anchor with its offset and a
 * tile zoom range. Its display flags live in the attributes KRVLine stores, and the bool accessors
 * read them back from there.
 */
#pragma once

#include <memory>
#include <vector>

#include "model/label_group.h"
#include "model/model_constants.h"
#include "tiles/line.h"

// Forward-declared so this header can name the op in unpackedWithProto without including the
// generated message header.
class KRVx_TVBCLabelRenderOp;

// Text that runs along a polyline (street names), from a label op with a line position.
class KRVLineLabel : public KRVLine {
 public:
  // Bits inside the attributes handed to KRVLine; they are not the bit values found in the op
  // itself.
  enum LabelAttribute : int32_t {
    kLabelShowAfterHalfZoom = 4,
    kLabelHideWhenTilted = 8,
    kLabelCannotFlip = 0x10000000,
  };

  // A maximum zoom of -1 stands for the model's largest zoom, 30.
  KRVLineLabel(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines,
               std::vector<krvcore::model::LabelGroup>&& labelGroups,
               krvcore::model::StyleID stylingID, int16_t rank, float shift, int64_t anchor,
               float anchorOffset, int32_t minTileZoom, int32_t maxTileZoom, int32_t attributes);

  // Null when the op has no line position.
  static std::shared_ptr<KRVLineLabel> unpackedWithProto(const KRVx_TVBCLabelRenderOp& op,
                                                         const KRVWireContext& context);

  int32_t type() const override { return KRVFeatureTypeLineLabel; }

  const std::vector<krvcore::model::LabelGroup>& labelGroups() const { return labelGroups_; }
  int64_t anchor() const { return anchor_; }
  float anchorOffset() const { return anchorOffset_; }
  int32_t minZoomLevel() const { return minZoomLevel_; }
  int32_t maxZoomLevel() const { return maxZoomLevel_; }
  bool shouldShowAfterHalfZoom() const { return (attributes() & kLabelShowAfterHalfZoom) != 0; }
  bool shouldHideLabelWhenTilted() const { return (attributes() & kLabelHideWhenTilted) != 0; }
  // The stored bit records the opposite, so an unset bit means the label may flip.
  bool canFlip() const { return (attributes() & kLabelCannotFlip) == 0; }

 protected:
  const char* className() const override { return "KRVLineLabel"; }

 private:
  std::vector<krvcore::model::LabelGroup> labelGroups_;
  int64_t anchor_;
  float anchorOffset_;
  int32_t minZoomLevel_;
  // Holds KRVx_kModel_MaxZoom rather than -1 when the constructor received -1.
  int32_t maxZoomLevel_;
};

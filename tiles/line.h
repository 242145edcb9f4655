#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/polyline_2d.h"
#include "tiles/feature.h"

class KRVWireContext;
class KRVx_TVBCLineRenderOp;

using KRVPolylineList = std::vector<std::shared_ptr<KRVPolyline2D>>;

// A stroked polyline feature of a vector tile (roads, rail, borders, transit lines). A line keeps
// the cap shapes its op names (1 where the op names none); a cap of 0 leaves the end to the
// stroke style's cap flags.
class KRVLine : public KRVFeatureWithServerID {
 public:
  enum Attribute : int32_t { kAttributeClickable = 0x40000000 };

  KRVLine(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines, krvcore::model::StyleID stylingID,
          int16_t rank, float shift, int32_t attributes);
  KRVLine(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines, int32_t startCap, int32_t endCap,
          krvcore::model::StyleID stylingID, int16_t rank, float shift, int32_t attributes);

  // Null when the op has no vertices.
  static std::shared_ptr<KRVLine> unpackedWithProto(const KRVx_TVBCLineRenderOp& op,
                                                    const KRVWireContext& context);
  static KRVRenderOpInfo unpackedRenderOpInfoWithProto(const KRVx_TVBCLineRenderOp& op,
                                                       const KRVWireContext& context);
  static krvcore::model::StyleID unpackedStylingIdWithProto(const KRVx_TVBCLineRenderOp& op,
                                                            const KRVWireContext& context);
  // Nothing when the op's vertex data is empty.
  static std::optional<KRVPolylineList> unpackedPolylinesWithProto(const KRVx_TVBCLineRenderOp& op,
                                                                   const KRVWireContext& context);

  int32_t type() const override { return KRVFeatureTypeLine; }
  const KRVRenderOpInfo& renderOpInfo() const override { return renderOpInfo_; }
  int16_t rank() const override { return rank_; }
  krvcore::model::StyleID stylingID() const override { return stylingID_; }
  bool isClickable() const override { return (attributes_ & kAttributeClickable) != 0; }
  krvcore::model::FeatureID serverID() const override { return {}; }
  std::string description() const override;

  const KRVPolylineList& lines() const { return lines_; }
  int32_t startCap() const { return startCap_; }
  int32_t endCap() const { return endCap_; }
  float shift() const { return shift_; }
  int32_t attributes() const { return attributes_; }

 protected:
  virtual const char* className() const { return "KRVLine"; }

 private:
  KRVRenderOpInfo renderOpInfo_;
  KRVPolylineList lines_;
  int32_t startCap_ = 0;
  int32_t endCap_ = 0;
  krvcore::model::StyleID stylingID_;
  int16_t rank_;
  float shift_;
  int32_t attributes_;
};

// Polylines of tile vertex data split before each break; one polyline without breaks.
KRVPolylineList KRVPolylinesFromVertexData(const uint8_t* bytes, size_t length,
                                           const std::vector<int32_t>& vertexBreaks,
                                           const KRVWireContext& context);

#pragma once

#include <memory>

#include "tiles/line.h"

// A line with road metadata: its priority and travel, ramp and tunnel bits.
class KRVRoad : public KRVLine {
 public:
  enum RoadAttribute : int32_t {
    kRoadTravelProhibitedForward = 1,
    kRoadTravelProhibitedReverse = 2,
    kRoadRamp = 4,
    kRoadTunnel = 16,
  };

  KRVRoad(KRVRenderOpInfo renderOpInfo, KRVPolylineList lines, krvcore::model::StyleID stylingID,
          int32_t priority, int16_t rank, int32_t attributes);

  // Null when the op has no vertices or no road metadata.
  static std::shared_ptr<KRVRoad> unpackedWithProto(const KRVx_TVBCLineRenderOp& op,
                                                    const KRVWireContext& context);

  int32_t priority() const { return priority_; }
  bool isTravelProhibitedForward() const {
    return (attributes() & kRoadTravelProhibitedForward) != 0;
  }
  bool isTravelProhibitedReverse() const {
    return (attributes() & kRoadTravelProhibitedReverse) != 0;
  }
  bool isRamp() const { return (attributes() & kRoadRamp) != 0; }
  bool isTunnel() const { return (attributes() & kRoadTunnel) != 0; }

 protected:
  const char* className() const override { return "KRVRoad"; }

 private:
  int32_t priority_;
};

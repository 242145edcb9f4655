#pragma once

#include <memory>
#include <utility>

#include "base/reference_counted.h"
#include "panoramas/engine/kerbline_marker_draw_style.h"

namespace krvcore::kerbline {

// One marker as seen from one panorama: its look, the bearing from the panorama to it (radians,
// clockwise from north), its distance in metres and the view's identifier of it.
class KerblineSceneMarker : public base::ReferenceCounted {
 public:
  KerblineSceneMarker(std::shared_ptr<const KRVKerblineMarkerDrawStyle> style, float heading,
                      double distance, long long entityID)
      : style_(std::move(style)), heading_(heading), distance_(distance), entityID_(entityID) {}

  const std::shared_ptr<const KRVKerblineMarkerDrawStyle>& style() const { return style_; }
  float heading() const { return heading_; }
  double distance() const { return distance_; }
  long long entityID() const { return entityID_; }

 protected:
  ~KerblineSceneMarker() override = default;

 private:
  const std::shared_ptr<const KRVKerblineMarkerDrawStyle> style_;
  const float heading_;
  const double distance_;
  const long long entityID_;
};

}  // namespace krvcore::kerbline

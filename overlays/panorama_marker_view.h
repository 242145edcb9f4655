#pragma once

#include <memory>

class KRVMarker;

// A panorama view as a marker sees it: every hand-over of a marker whose panorama view is set
// goes there too, and a marker that leaves a panorama view tells it once more. The view shows,
// moves or restyles the marker when the marker's panorama view is this view and removes it
// otherwise. Main thread only.
class KRVPanoramaMarkerView {
 public:
  virtual ~KRVPanoramaMarkerView() = default;
  virtual void updateMarker(const std::shared_ptr<KRVMarker>& marker) = 0;
};

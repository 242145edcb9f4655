#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "panoramas/engine/camera_position.h"
#include "panoramas/kerbline_tile_index.h"
#include "platform/graphics/geometry.h"

class KRVAnalyticsCounter;
class KRVAnalyticsTimer;
class KRVKerblineView;
class KRVPyrelleRenderer;

// How a move between panoramas started in the GL view.
enum KRVKerblineInteractionType : int {
  kKRVKerblineInteractionLinkTap = 1,
  kKRVKerblineInteractionDoubleTap = 2,
};

// What the panorama GL view tells its owner (the public panorama view). Main thread only.
class KRVKerblineViewDelegate {
 public:
  virtual ~KRVKerblineViewDelegate() = default;
  // A move to another panorama starts; the owner fetches its record.
  virtual void kerblineViewDidMoveToPanorama(KRVKerblineView& view, const std::string& panoramaID,
                                             int interactionType,
                                             std::shared_ptr<KRVAnalyticsTimer> completionTimer,
                                             std::shared_ptr<KRVAnalyticsCounter> failureCounter) = 0;
  // A renderer was made again while a panorama had been shown: hand its record back.
  virtual void didRequestReloadOfPanoramaForKerblineView(KRVKerblineView& view) = 0;
  virtual void kerblineViewCameraDidMove(KRVKerblineView& view,
                                         krvcore::kerbline::CameraPosition position) = 0;
  virtual void kerblineViewDidRequestPrefetchForPanoramaIDs(
      KRVKerblineView& view, const std::set<std::string>& panoramaIDs) = 0;
  // A single tap that hit no marker, in view points.
  virtual void kerblineViewDidTap(KRVKerblineView& view, platform::Point point) = 0;
  virtual void kerblineViewDidTapMarker(KRVKerblineView& view, long long entityID) = 0;
  virtual void kerblineViewDidAddTile(KRVKerblineView& view, const KRVKerblineTileIndex& index) = 0;
  // Optional.
  virtual void kerblineViewDidCreateRenderer(KRVKerblineView& /*view*/,
                                             KRVPyrelleRenderer& /*renderer*/) {}
  virtual void kerblineViewDidIgnoreTile(KRVKerblineView& /*view*/,
                                         const KRVKerblineTileIndex& /*index*/) {}
};

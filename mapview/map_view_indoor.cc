// The public map view's indoor side: focus changes reach the indoor display, then the floor
// picker of the UI settings.

#include "mapview/map_view.h"
#include "mapview/ui_settings.h"

void KRVMapView::vectorMapViewDidUpdateFocusedBuilding(
    KRVVectorMapView& /*view*/, const std::shared_ptr<KRVIndoorBuilding>& building,
    const std::shared_ptr<KRVIndoorBuilding>& /*fromBuilding*/,
    const std::shared_ptr<KRVIndoorLevel>& level) {
  if (indoorDisplay_) {
    if (auto maker = KRVMapViewIndoorMaker::maker()) {
      maker->displayDidUpdateFocusedBuilding(*indoorDisplay_, building, level, mapView_->indoor());
    }
  }
  if (settings_) settings_->didUpdateFocusedBuilding(building, level);
}

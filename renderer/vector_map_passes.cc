/*
 * Gives each map pass ID its single definition and lists them all in drawing order. Passes are
 * compared by address, so these arrays are the only valid IDs, and a producer that spells the same
 * text elsewhere gets a different pass. AllPasses builds its array on the first call and returns
 * it by reference, so every caller shares one list. The list must hold exactly kPassCount entries.
 * A shorter initializer still compiles and value-initialises the trailing entries, while a longer
 * one fails to compile, so adding a pass means updating the extern declaration, the definition,
 * this list and the count together.
 */
#include "renderer/vector_map_passes.h"

namespace krvcore {
namespace renderer {
namespace KRVVectorMap {

// Each text repeats its own identifier, so it reads clearly when printed, while identity rests on
// the address alone.
const char kPassIDRaster[] = "kPassIDRaster";
const char kPassIDTileStencil[] = "kPassIDTileStencil";
const char kPassIDLow[] = "kPassIDLow";
const char kPassIDRoads[] = "kPassIDRoads";
const char kPassIDHigh[] = "kPassIDHigh";
const char kPassIDOneWayArrows[] = "kPassIDOneWayArrows";
const char kPassIDIndoorStencilAndShadow[] = "kPassIDIndoorStencilAndShadow";
const char kPassIDOverlay[] = "kPassIDOverlay";
const char kPassIDBuildingsDepth[] = "kPassIDBuildingsDepth";
const char kPassIDBuildingsColor[] = "kPassIDBuildingsColor";
const char kPassIDTraffic[] = "kPassIDTraffic";
const char kPassIDMarkup[] = "kPassIDMarkup";
const char kPassIDRoutes[] = "kPassIDRoutes";
const char kPassIDUndergroundDimming[] = "kPassIDUndergroundDimming";
const char kPassIDLabelBackgrounds[] = "kPassIDLabelBackgrounds";
const char kPassIDGroundPlaneLabelIcons[] = "kPassIDGroundPlaneLabelIcons";
const char kPassIDBillboardedLabelIcons[] = "kPassIDBillboardedLabelIcons";
const char kPassIDLabelTextOutlines[] = "kPassIDLabelTextOutlines";
const char kPassIDLabelTextStrokes[] = "kPassIDLabelTextStrokes";
const char kPassIDTurnArrows[] = "kPassIDTurnArrows";
const char kPassIDPoints[] = "kPassIDPoints";
const char kPassIDIncidents[] = "kPassIDIncidents";
const char kPassIDRouteIncidents[] = "kPassIDRouteIncidents";
const char kPassIDAds[] = "kPassIDAds";
const char kPassIDSearchResultIcons[] = "kPassIDSearchResultIcons";
const char kPassIDSearchResultTextOutlines[] = "kPassIDSearchResultTextOutlines";
const char kPassIDSearchResultTextStrokes[] = "kPassIDSearchResultTextStrokes";
const char kPassIDMyLocationAccuracyCircle[] = "kPassIDMyLocationAccuracyCircle";
const char kPassIDPlacemarks[] = "kPassIDPlacemarks";
const char kPassIDMyLocationDot[] = "kPassIDMyLocationDot";
const char kPassIDMarker[] = "kPassIDMarker";
const char kPassIDSharedLocationUnselected[] = "kPassIDSharedLocationUnselected";
const char kPassIDSharedLocationSelected[] = "kPassIDSharedLocationSelected";
const char kPassIDCallouts[] = "kPassIDCallouts";
const char kPassIDBubbles[] = "kPassIDBubbles";

const std::array<PassID, kPassCount>& AllPasses() {
  // The entries run from kPassIDRaster, drawn first, to kPassIDBubbles, drawn last; moving an
  // entry changes when it draws relative to its neighbours.
  static const std::array<PassID, kPassCount> passes = {
      kPassIDRaster,
      kPassIDTileStencil,
      kPassIDLow,
      kPassIDRoads,
      kPassIDHigh,
      kPassIDOneWayArrows,
      kPassIDIndoorStencilAndShadow,
      kPassIDOverlay,
      kPassIDBuildingsDepth,
      kPassIDBuildingsColor,
      kPassIDTraffic,
      kPassIDMarkup,
      kPassIDRoutes,
      kPassIDUndergroundDimming,
      kPassIDLabelBackgrounds,
      kPassIDGroundPlaneLabelIcons,
      kPassIDBillboardedLabelIcons,
      kPassIDLabelTextOutlines,
      kPassIDLabelTextStrokes,
      kPassIDTurnArrows,
      kPassIDPoints,
      kPassIDIncidents,
      kPassIDRouteIncidents,
      kPassIDAds,
      kPassIDSearchResultIcons,
      kPassIDSearchResultTextOutlines,
      kPassIDSearchResultTextStrokes,
      kPassIDMyLocationAccuracyCircle,
      kPassIDPlacemarks,
      kPassIDMyLocationDot,
      kPassIDMarker,
      kPassIDSharedLocationUnselected,
      kPassIDSharedLocationSelected,
      kPassIDCallouts,
      kPassIDBubbles,
  };
  // The same static array is returned on every call, so its addresses are stable.
  return passes;
}

}  // namespace KRVVectorMap
}  // namespace renderer
}  // namespace krvcore

#pragma once

#include <array>
#include <cstddef>

#include "renderer/render_pass.h"

namespace krvcore {
namespace renderer {
namespace KRVVectorMap {

// The render passes of the map. Like every pass they are named by the address of their text,
// so a producer must use these constants: the same characters at another address are another
// pass.
extern const char kPassIDRaster[];
extern const char kPassIDTileStencil[];
extern const char kPassIDLow[];
extern const char kPassIDRoads[];
extern const char kPassIDHigh[];
extern const char kPassIDOneWayArrows[];
extern const char kPassIDIndoorStencilAndShadow[];
extern const char kPassIDOverlay[];
extern const char kPassIDBuildingsDepth[];
extern const char kPassIDBuildingsColor[];
extern const char kPassIDTraffic[];
extern const char kPassIDMarkup[];
extern const char kPassIDRoutes[];
extern const char kPassIDUndergroundDimming[];
extern const char kPassIDLabelBackgrounds[];
extern const char kPassIDGroundPlaneLabelIcons[];
extern const char kPassIDBillboardedLabelIcons[];
extern const char kPassIDLabelTextOutlines[];
extern const char kPassIDLabelTextStrokes[];
extern const char kPassIDTurnArrows[];
extern const char kPassIDPoints[];
extern const char kPassIDIncidents[];
extern const char kPassIDRouteIncidents[];
extern const char kPassIDAds[];
extern const char kPassIDSearchResultIcons[];
extern const char kPassIDSearchResultTextOutlines[];
extern const char kPassIDSearchResultTextStrokes[];
extern const char kPassIDMyLocationAccuracyCircle[];
extern const char kPassIDPlacemarks[];
extern const char kPassIDMyLocationDot[];
extern const char kPassIDMarker[];
extern const char kPassIDSharedLocationUnselected[];
extern const char kPassIDSharedLocationSelected[];
extern const char kPassIDCallouts[];
extern const char kPassIDBubbles[];

inline constexpr size_t kPassCount = 35;

// Every pass of the map in drawing order, bottom first: the pass list of the map's camera.
const std::array<PassID, kPassCount>& AllPasses();

}  // namespace KRVVectorMap
}  // namespace renderer
}  // namespace krvcore

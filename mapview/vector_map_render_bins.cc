/*
 * Builds the map's render bins, one per pass or group of passes, listed in the order they draw.
 * Each entry is a new allocation that the caller owns. Sorted bins order entities by the
 * map-entity comparator where one is given, proxy-sorted bins by the key their producers record,
 * and ordered bins keep arrival order. The two tile bins each take a group of tile passes.
 */
#include "mapview/vector_map_render_bins.h"

#include "renderer/ordered_render_bin.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "renderer/sorted_render_bin.h"
#include "renderer/vector_map_passes.h"
#include "vector/vector_map_entity.h"
#include "vector/vector_tile_render_bin.h"

// 32 bins over 35 passes: the first tile bin holds four passes and every other bin one. Each pass
// appears in exactly one bin, so moving a line here changes what draws over what.
std::vector<krvcore::renderer::RenderBin*> KRVVectorMapRenderBins() {
  using namespace krvcore::renderer::KRVVectorMap;
  using krvcore::renderer::MapProxySortedRenderBin;
  using krvcore::renderer::OrderedRenderBin;
  using krvcore::renderer::SortedRenderBin;
  using krvcore::vector::KRVVectorMapEntity;
  using krvcore::vector::KRVVectorTileRenderBin;

  // Tiles draw coarse to fine; markup and routes by the key their producers record; markers by
  // address; everything else in the order it arrived.
  return {
      new SortedRenderBin(kPassIDRaster, &KRVVectorMapEntity::Compare),
      new SortedRenderBin(kPassIDTileStencil, &KRVVectorMapEntity::Compare),
      new KRVVectorTileRenderBin({kPassIDLow, kPassIDRoads, kPassIDHigh, kPassIDOneWayArrows}),
      new OrderedRenderBin(kPassIDIndoorStencilAndShadow),
      new KRVVectorTileRenderBin({kPassIDOverlay}),
      new OrderedRenderBin(kPassIDBuildingsDepth),
      new OrderedRenderBin(kPassIDBuildingsColor),
      new OrderedRenderBin(kPassIDTraffic),
      new MapProxySortedRenderBin(kPassIDMarkup),
      new MapProxySortedRenderBin(kPassIDRoutes),
      new OrderedRenderBin(kPassIDUndergroundDimming),
      new OrderedRenderBin(kPassIDLabelBackgrounds),
      new OrderedRenderBin(kPassIDGroundPlaneLabelIcons),
      new OrderedRenderBin(kPassIDBillboardedLabelIcons),
      new OrderedRenderBin(kPassIDLabelTextOutlines),
      new OrderedRenderBin(kPassIDLabelTextStrokes),
      new OrderedRenderBin(kPassIDTurnArrows),
      new OrderedRenderBin(kPassIDPoints),
      new OrderedRenderBin(kPassIDIncidents),
      new OrderedRenderBin(kPassIDRouteIncidents),
      new OrderedRenderBin(kPassIDAds),
      new OrderedRenderBin(kPassIDSearchResultIcons),
      new OrderedRenderBin(kPassIDSearchResultTextOutlines),
      new OrderedRenderBin(kPassIDSearchResultTextStrokes),
      new OrderedRenderBin(kPassIDMyLocationAccuracyCircle),
      new OrderedRenderBin(kPassIDPlacemarks),
      new OrderedRenderBin(kPassIDMyLocationDot),
      new SortedRenderBin(kPassIDMarker),
      new OrderedRenderBin(kPassIDSharedLocationUnselected),
      new OrderedRenderBin(kPassIDSharedLocationSelected),
      new OrderedRenderBin(kPassIDCallouts),
      new OrderedRenderBin(kPassIDBubbles),
  };
}

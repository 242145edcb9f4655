/*
 * Checks that the map's bins cover every pass once and in AllPasses order, that each bin describes
 * its kind and passes in its string form, that each call makes new bins, and that an entity
 * renderer finds a bin by a pass's pointer rather than its text.
 */
#include "mapview/vector_map_render_bins.h"

#include <doctest/doctest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/vector_map_passes.h"

namespace {

using krvcore::renderer::PassID;
using krvcore::renderer::RenderBin;
namespace passes = krvcore::renderer::KRVVectorMap;

// Takes over the raw bins the function returns, so each test frees them on exit.
std::vector<std::unique_ptr<RenderBin>> Owned(std::vector<RenderBin*> bins) {
  std::vector<std::unique_ptr<RenderBin>> owned;
  for (RenderBin* bin : bins) owned.emplace_back(bin);
  return owned;
}

TEST_CASE("Map bins cover the map's passes in drawing order") {
  auto bins = Owned(KRVVectorMapRenderBins());
  REQUIRE(bins.size() == 32);
  std::vector<PassID> in_order;
  for (const auto& bin : bins) {
    for (PassID pass : bin->pass_ids()) in_order.push_back(pass);
  }
  CHECK(in_order.size() == passes::kPassCount);
  CHECK(std::set<PassID>(in_order.begin(), in_order.end()).size() == passes::kPassCount);
  // The flattened pass order must equal AllPasses exactly, so moving a bin, or a pass within a
  // bin, fails here.
  CHECK(in_order == std::vector<PassID>(passes::AllPasses().begin(), passes::AllPasses().end()));
  CHECK(bins.front()->pass_ids() == std::vector<PassID>{passes::kPassIDRaster});
  CHECK(bins.back()->pass_ids() == std::vector<PassID>{passes::kPassIDBubbles});
  CHECK(bins[2]->pass_ids() == std::vector<PassID>{passes::kPassIDLow, passes::kPassIDRoads,
                                                   passes::kPassIDHigh,
                                                   passes::kPassIDOneWayArrows});
  // Each pass identifier's text is its own name.
  CHECK(std::string(passes::kPassIDMyLocationDot) == "kPassIDMyLocationDot");

  // Each bin names its kind.
  const std::vector<std::string> kinds = {bins[0]->StringValue(), bins[2]->StringValue(),
                                          bins[3]->StringValue(), bins[8]->StringValue(),
                                          bins[27]->StringValue()};
  CHECK(kinds == std::vector<std::string>{
                     "<SortedRenderBin: pass_id={ kPassIDRaster }>",
                     "<KRVVectorTileRenderBin : { kPassIDLow kPassIDRoads kPassIDHigh "
                     "kPassIDOneWayArrows }>",
                     "<OrderedRenderBin: pass_id={ kPassIDIndoorStencilAndShadow }>",
                     "<ProxySortedRenderBin: pass_id={ kPassIDMarkup }>",
                     "<SortedRenderBin: pass_id={ kPassIDMarker }>"});
}

TEST_CASE("Map bins are fresh on every call and passes compare by address") {
  auto first = Owned(KRVVectorMapRenderBins());
  auto second = Owned(KRVVectorMapRenderBins());
  std::set<const RenderBin*> seen;
  for (const auto& bin : first) seen.insert(bin.get());
  // No bin of the second call is one of the first call's.
  for (const auto& bin : second) CHECK(seen.count(bin.get()) == 0);

  // The same characters at another address are another pass: a renderer over the map's bins
  // finds no bin for it.
  static const char kLookalike[] = "kPassIDRaster";
  // The same text at a different address; strcmp confirms the text matches before the lookup is
  // tried.
  const PassID lookalike = kLookalike;
  REQUIRE(std::strcmp(lookalike, passes::kPassIDRaster) == 0);
  platform::ManualTimeScope time;
  krvcore::renderer::ios::KRVx_Time clock;
  // This renderer takes over a third fresh set of bins, which is why they are not wrapped by
  // Owned.
  krvcore::renderer::EntityRenderer renderer(&clock, false, KRVVectorMapRenderBins());
  CHECK(renderer.bins().size() == 32);
  CHECK(renderer.BinForPass(passes::kPassIDRaster) == renderer.bins().front());
  // Lookup goes by pointer, so the lookalike finds nothing while every real pass finds a bin.
  CHECK(renderer.BinForPass(lookalike) == nullptr);
  for (PassID pass : passes::AllPasses()) CHECK(renderer.BinForPass(pass) != nullptr);
}

}  // namespace

#pragma once

#include <memory>
#include <span>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/colored_point.h"
#include "mapview/entity_provider.h"
#include "mapview/points_behavior.h"
#include "mapview/vector_map_resources.h"

// Puts a list of small map symbols on the map: blank or plain dots and lettered dots, one per
// point, at a fixed pixel size on the ground. One behaviour draws them; it exists exactly while
// a renderer exists and the list is not empty, and every new list replaces it. Main thread.
class KRVPointsEntityProvider : public KRVEntityProvider {
 public:
  KRVPointsEntityProvider() = default;
  ~KRVPointsEntityProvider() override = default;

  std::span<const krvcore::vector::ColoredPoint> points() const { return points_; }
  // Takes the points over; the caller's vector is left empty.
  void setPoints(std::vector<krvcore::vector::ColoredPoint>&& points);
  // The behaviour in the renderer, or null.
  const krvcore::base::reffed_ptr<PointsBehavior>& pointsBehavior() const {
    return pointsBehavior_;
  }

  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;

 private:
  void updatePointsBehavior();

  krvcore::renderer::EntityRenderer* renderer_ = nullptr;
  krvcore::base::reffed_ptr<PointsBehavior> pointsBehavior_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> behaviorCamera_;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> textureAtlasesContext_;
  std::shared_ptr<KRVSharedResources> sharedResources_;
  // Premultiplied source-over, for maps whose shared resources carry no vector drawing.
  krvcore::base::reffed_ptr<krvcore::renderer::BlendState> ownBlend_;
  std::vector<krvcore::vector::ColoredPoint> points_;
};

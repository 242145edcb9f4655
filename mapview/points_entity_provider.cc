/*
 * Keeps a list of coloured points and mirrors it into one points behaviour on the current entity
 * renderer. setPoints and didCreateRenderer both store their input and then call
 * updatePointsBehavior. That call drops any old behaviour and builds a new one only while a
 * renderer, a camera and a non-empty list are all present. willDestroyRenderer removes the
 * behaviour and releases what the renderer handed over.
 */
#include "mapview/points_entity_provider.h"

#include <utility>

#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/vector_map_passes.h"
#include "vector/vector_map_shared_resources.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;

void KRVPointsEntityProvider::setPoints(std::vector<krvcore::vector::ColoredPoint>&& points) {
  points_ = std::move(points);
  // A moved-from vector is valid but unspecified, so clearing it is what guarantees the caller an
  // empty vector.
  points.clear();
  updatePointsBehavior();
}

void KRVPointsEntityProvider::didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                                                const KRVEntityProviderResources& resources,
                                                reffed_ptr<krvcore::vector::Camera> camera) {
  renderer_ = &renderer;
  behaviorCamera_ = std::move(camera);
  textureAtlasesContext_ = resources.textureAtlasesContext();
  sharedResources_ = resources.sharedResources();
  updatePointsBehavior();
}

// The behaviour leaves the renderer here too: a provider taken off a map whose renderer lives
// on must not leave its points drawn.
void KRVPointsEntityProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) {
  if (pointsBehavior_) renderer.RemoveBehavior(pointsBehavior_);
  pointsBehavior_ = nullptr;
  renderer_ = nullptr;
  sharedResources_.reset();
  behaviorCamera_ = nullptr;
  textureAtlasesContext_ = nullptr;
}

void KRVPointsEntityProvider::updatePointsBehavior() {
  // Without a renderer the list is only stored; didCreateRenderer builds the behaviour from it
  // later.
  if (renderer_ == nullptr) return;
  if (pointsBehavior_) {
    renderer_->RemoveBehavior(pointsBehavior_);
    pointsBehavior_ = nullptr;
  }
  // An empty list or a missing camera leaves no behaviour, so the removal above is what clears the
  // map.
  if (points_.empty() || !behaviorCamera_) return;
  reffed_ptr<krvcore::renderer::BlendState> blend;
  if (sharedResources_) {
    if (auto vectorResources = sharedResources_->vectorMapSharedResources()) {
      blend = vectorResources->premultipliedAlphaBlend();
    }
  }
  // The fallback blend is made once and reused by every later rebuild.
  if (!blend) {
    if (!ownBlend_) {
      ownBlend_ = MakeReffed<krvcore::renderer::BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    blend = ownBlend_;
  }
  pointsBehavior_ =
      MakeReffed<PointsBehavior>(krvcore::renderer::KRVVectorMap::kPassIDPoints, behaviorCamera_,
                                 std::move(blend), points_, textureAtlasesContext_);
  renderer_->AddBehavior(pointsBehavior_);
}

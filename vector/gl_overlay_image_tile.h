#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/reffed_ptr.h"
#include "renderer/animation_3d.h"
#include "renderer/behavior.h"
#include "renderer/builtin_shader_states.h"
#include "vector/gl_image_tile.h"

// An image tile drawn in the markup pass above the map, for overlay tile layers: it has an
// opacity, a draw priority and a layer id that order it among other overlays, an optional
// stencil mask that keeps its zooms from drawing over each other, and a quarter-second fade-in
// the first time it is shown (not with the mask, whose stencil would let the faded tile show
// the coarser one through).
class KRVGLOverlayImageTile : public KRVGLImageTile {
 public:
  KRVGLOverlayImageTile(const std::shared_ptr<KRVImageTile>& imageTile, uint32_t priority,
                        uint64_t layerID, bool overdrawProtected, bool fadeIn);
  static std::shared_ptr<KRVGLOverlayImageTile> imageTileWithOverlayImageTile(
      const std::shared_ptr<KRVImageTile>& imageTile, uint32_t priority, uint64_t layerID,
      bool overdrawProtected, bool fadeIn);

  void buildEntitiesWithTileResources(
      const std::shared_ptr<KRVGLTileResources>& tileResources) override;
  // The markup bin must be the map's proxy-sorted bin.
  void addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                     krvcore::renderer::Behavior* behavior, bool animate) override;
  void removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                          krvcore::renderer::Behavior* behavior, bool animate) override;
  void applyTransform(const krvcore::math::Matrix4f& transform,
                      const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) override;

  float alpha() const { return alpha_; }
  // Rendering thread; written into the shader at once when the tile is on screen.
  void setAlpha(float alpha) override;

  uint32_t priority() const { return priority_; }
  uint64_t layerID() const { return layerID_; }
  bool overdrawProtected() const { return overdrawProtected_; }
  bool fadeIn() const { return fadeIn_; }
  const krvcore::base::reffed_ptr<krvcore::renderer::AdjustableTextureShaderState>& shader() const {
    return shader_;
  }
  const krvcore::base::reffed_ptr<krvcore::renderer::Entity>& maskEntity() const {
    return maskEntity_;
  }
  std::string className() const override { return "KRVGLOverlayImageTile"; }

 protected:
  krvcore::base::reffed_ptr<krvcore::renderer::Entity> createEntity() override;
  void configureEntity(krvcore::renderer::Entity& entity) override;

 private:
  const uint32_t priority_;
  const uint64_t layerID_;
  const bool overdrawProtected_;
  const bool fadeIn_;
  krvcore::base::reffed_ptr<krvcore::renderer::AdjustableTextureShaderState> shader_;
  krvcore::base::reffed_ptr<krvcore::renderer::Entity> maskEntity_;
  float alpha_ = 1.0f;
};

namespace krvcore {
namespace vector {

// Fades one overlay tile in: the tint of its premultiplied shader goes from 0 to 1 on a
// quadratic ease-out over a quarter second of the renderer's clock, then the behaviour removes
// itself.
class TileFadeAnimation : public renderer::Behavior {
 public:
  static constexpr double kDuration = 0.25;

  explicit TileFadeAnimation(base::reffed_ptr<renderer::AdjustableTextureShaderState> shader);

  bool Initialize(renderer::EntityRenderer* renderer) override;
  bool Commit(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

 protected:
  ~TileFadeAnimation() override = default;

 private:
  renderer::Animation3D animation_;
  base::reffed_ptr<renderer::AdjustableTextureShaderState> shader_;
};

}  // namespace vector
}  // namespace krvcore

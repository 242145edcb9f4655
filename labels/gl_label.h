#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "model/region_2d.h"
#include "renderer/animation_3d.h"
#include "renderer/render_pass.h"
#include "vector/labelable_feature.h"

class KRVUserEvent3Logger;

namespace platform {
class RunLoop;
}

namespace krvcore {
namespace model {
class WrappedFrustum2D;
}
namespace renderer {
class Behavior;
class EntityRenderer;
}  // namespace renderer
namespace vector {

class Camera;
namespace text {
class GLText;
}

// How a label is drawn; 1 is the ordinary mode.
using LabelDrawMode = int32_t;
inline constexpr LabelDrawMode kDefaultLabelDrawMode = 1;

// The abstract label that the labeller places and the label renderer draws. A label is used by
// one thread at a time: the labeller's labels stay on the labelling worker, and the rendering
// thread gets clones, found again by the identifier they share with their source.
class GLLabel : public base::ReferenceCounted {
 public:
  // Flags handed to PrepareToDraw.
  enum RenderingFlags : uint32_t { kRenderingFlagsNone = 0, kRenderingFlagNavigating = 1 };
  enum AlphaState : int32_t {
    kAlphaIdle = 0,
    kAlphaFadeInRequested = 1,
    kAlphaFadeOutRequested = 2,
    kAlphaAnimating = 3,
  };
  enum RemovalState : int32_t { kRemovalLive = 0, kRemovalFadingOut = 1, kRemovalGone = 2 };
  enum LabelType : int32_t { kLineLabel = 0, kPointLabel = 1, kImageLabel = 2 };

  static constexpr float kMinPixelSizeRatio = 0.99f;
  static constexpr float kMaxPixelSizeRatio = 1.01f;
  static constexpr double kFadeInSeconds = 0.5;
  static constexpr double kFadeOutSeconds = 0.3;
  static constexpr int32_t kTypeForLoggingNone = -1;

  GLLabel(const std::shared_ptr<LabelableFeature>& feature, float min_zoom,
          const base::reffed_ptr<TextureAtlasesContext>& atlases,
          std::shared_ptr<platform::RunLoop> thread);
  // The base of every Clone: the same identity and state on another thread. A clone of a label
  // that is fading restarts the fade from the current alpha towards the same end; one at rest
  // stays at rest.
  GLLabel(const GLLabel& other, std::shared_ptr<platform::RunLoop> thread);
  GLLabel& operator=(const GLLabel&) = delete;

  virtual base::reffed_ptr<GLLabel> Clone(std::shared_ptr<platform::RunLoop> thread) const = 0;
  // The world regions the label covers for its camera, owned by the label; empty covers nothing.
  virtual std::vector<const model::Region2D*> Bounds() const = 0;
  virtual const model::Region2D* SecondaryGroupBounds() const = 0;
  virtual bool HasSecondaryGroup() const = 0;
  virtual bool IsSecondaryGroupOptional() const = 0;
  virtual bool IsSecondaryGroupVisible() const = 0;
  virtual void SetSecondaryGroupVisible(bool visible) = 0;
  // The box around every bound; the invalid rectangle when there is none.
  virtual model::Rectangle2D BoundingBox() const;
  // False when the label cannot be shown with this camera.
  virtual bool UpdateCamera(const base::reffed_ptr<Camera>& camera) = 0;
  virtual bool PrepareToDraw(renderer::EntityRenderer* renderer,
                             const base::reffed_ptr<Camera>& camera, bool camera_changed,
                             RenderingFlags flags, const renderer::Behavior* behavior);
  // Advances the fade once per frame on the renderer's clock.
  virtual void UpdateAnimationState(const renderer::EntityRenderer* renderer);
  virtual bool UpdateVisibility(float zoom);
  virtual void PrefetchGlyphs() = 0;
  virtual bool IsStable() const = 0;
  virtual void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                          const renderer::Behavior* behavior);
  virtual int32_t label_type() const = 0;
  virtual model::Point2D LabelCenter() const = 0;
  virtual bool IsHitByTap(const model::WrappedFrustum2D& tap) const = 0;
  virtual void LabelGroupHasLoadedIcons() {}
  virtual void LogImpression(KRVUserEvent3Logger* logger) const;
  virtual const std::vector<base::reffed_ptr<text::GLText>>* GetGLTexts() const = 0;
  virtual bool HasLoadedAllGlyphs() const;
  virtual uint64_t GetTextVertexDataVersion() = 0;
  virtual renderer::PassID GetTextStrokesPassID() = 0;
  virtual renderer::PassID GetTextOutlinesPassID() = 0;
  virtual void SetDrawMode(LabelDrawMode mode) { draw_mode_ = mode; }
  virtual std::string StringValue() const = 0;

  // The fade state machine.
  void set_alpha(float alpha, bool animate);
  void set_ghosted(bool ghosted);
  void PrepareForAddition();
  void PrepareForRemoval();
  // The same step on a given clock; UpdateAnimationState passes the renderer's.
  void UpdateAnimationStateWithClock(const renderer::KRVx_Time* clock);

  void UpdateEntityTransformsWithCamera(const base::reffed_ptr<Camera>&) {}
  void CreateDebugEntities() {}

  uintptr_t identifier() const { return identifier_; }
  const std::shared_ptr<LabelableFeature>& feature() const { return feature_; }
  const base::reffed_ptr<TextureAtlasesContext>& atlases() const { return atlases_; }
  const std::shared_ptr<platform::RunLoop>& thread() const { return thread_; }
  float min_zoom() const { return min_zoom_; }
  AlphaState alpha_state() const { return alpha_state_; }
  bool visible() const { return visible_; }
  bool ghosted() const { return ghosted_; }
  bool hidden() const { return hidden_; }
  void set_hidden(bool hidden) { hidden_ = hidden; }
  bool animate_removal() const { return animate_removal_; }
  void set_animate_removal(bool animate) { animate_removal_ = animate; }
  bool animate_addition() const { return animate_addition_; }
  void set_animate_addition(bool animate) { animate_addition_ = animate; }
  RemovalState removal_state() const { return removal_state_; }
  float target_alpha() const { return target_alpha_; }
  float alpha() const { return alpha_; }
  float start_alpha() const { return start_alpha_; }
  float end_alpha() const { return end_alpha_; }
  bool alpha_changed() const { return alpha_changed_; }
  // The label renderer clears it at the end of every frame.
  void clear_alpha_changed() { alpha_changed_ = false; }
  bool has_alpha_animation() const { return alpha_animation_ != nullptr; }
  bool batched() const { return batched_; }
  void set_batched(bool batched) { batched_ = batched; }
  LabelDrawMode draw_mode() const { return draw_mode_; }
  bool is_search_result() const { return is_search_result_; }
  void set_is_search_result(bool value) { is_search_result_ = value; }
  int32_t type_for_logging() const { return type_for_logging_; }
  void set_type_for_logging(int32_t type) { type_for_logging_ = type; }

 protected:
  ~GLLabel() override;

 private:
  base::reffed_ptr<TextureAtlasesContext> atlases_;
  std::shared_ptr<platform::RunLoop> thread_;
  uintptr_t identifier_;
  std::shared_ptr<LabelableFeature> feature_;
  float min_zoom_;
  AlphaState alpha_state_ = kAlphaIdle;
  bool visible_ = true;
  bool ghosted_ = false;
  bool hidden_ = false;
  bool animate_removal_ = true;
  bool animate_addition_ = true;
  RemovalState removal_state_ = kRemovalLive;
  float target_alpha_ = 1.0f;
  float alpha_ = 1.0f;
  float start_alpha_ = 1.0f;
  float end_alpha_ = 1.0f;
  bool alpha_changed_ = false;
  std::unique_ptr<renderer::Animation3D> alpha_animation_;
  bool batched_ = false;
  LabelDrawMode draw_mode_ = kDefaultLabelDrawMode;
  bool is_search_result_ = false;
  int32_t type_for_logging_ = kTypeForLoggingNone;
};

}  // namespace vector
}  // namespace krvcore

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "labels/gl_label_group.h"
#include "labels/gl_model_styled_text.h"
#include "labels/gl_text_group.h"
#include "labels/icon_sprite_label.h"
#include "labels/label_icons.h"
#include "model/absolute_position.h"
#include "model/matrix4f.h"
#include "model/region_2d.h"
#include "model/vector2f.h"
#include "renderer/animation_3d.h"
#include "renderer/entity.h"
#include "tiles/model_style_stroke.h"
#include "tiles/spotlight_params.h"
#include "vector/sprite.h"

class KRVPointOfInterest;
class KRVServerResourceManager;
class KRVStyleTable;
class KRVTileType;

namespace krvcore {
namespace vector {

class ImpressionLogger;

// The label of a point of interest: a primary group (usually the icon or the name) and an
// optional secondary group beside it, anchored at one world point and drawn upright facing the
// viewer, or lying on the ground at a fixed angle when the tile gives it a rotation.
//
// Sizes and positions inside the label are pixels of the render target. Two frames are used: the
// label-local drawing frame (origin at the anchor, y up) and the camera's screen frame (y down).
class GLPointLabel : public GLLabel, public IconSpriteLabel {
 public:
  // Where the secondary group sits relative to the primary on screen.
  enum Attachment : int32_t {
    kAttachCentered = 0,
    kAttachAbove = 1,
    kAttachRight = 2,
    kAttachBelow = 3,
    kAttachLeft = 4,
    kAttachBelowRight = 5,
    kAttachBelowLeft = 6,
    kAttachAboveRight = 7,
    kAttachAboveLeft = 8,
  };
  struct LabelPosition {
    int32_t attachment = kAttachCentered;
    int32_t justification = GLLabelGroup::kJustifyCenter;
  };
  // A rectangle in screen pixels (y down) relative to the label's point on the screen.
  struct OffsetGroup {
    float min_x = 0;
    float max_x = 0;
    float min_y = 0;
    float max_y = 0;
  };
  enum ScaleAnimationType : int32_t {
    kScaleImmediate = 0,
    kScaleAnimated = 1,  // bouncing when growing
    kScaleAnimatedWithoutBounce = 2,
  };
  enum ScaleAnimationState : int32_t {
    kScaleIdle = 0,
    kScaleShrinkRequested = 1,
    kScaleGrowBounceRequested = 2,
    kScaleGrowRequested = 3,
    kScaleRunning = 4,
  };
  enum RotationAnimationState : int32_t {
    kRotationIdle = 0,
    kRotationRequested = 1,
    kRotationRunning = 2,
  };

  // How far a left- or right-justified secondary group reaches past the primary, in pixels.
  static constexpr int32_t kLabelOffsetUnit = 10;
  static constexpr double kAnimationSeconds = 0.4f;
  // The rotation that marks an upright label.
  static constexpr float kUprightRotation = 1.0f;

  // The label of a point of interest for the camera, or null when it cannot make one (no rows
  // in its primary group, no position, a secondary group without relative position, or no
  // layout for the camera). On the labelling worker thread.
  static base::reffed_ptr<GLPointLabel> CreateLabel(
      const std::shared_ptr<LabelableFeature>& feature,
      const std::shared_ptr<const KRVStyleTable>& style_table, int32_t zoom,
      const KRVTileType* tile_type, const KRVPointOfInterest& poi,
      const base::reffed_ptr<Camera>& camera, const LabelTheme* theme, int32_t min_icon_height,
      const std::shared_ptr<KRVServerResourceManager>& resource_manager,
      const base::reffed_ptr<TextureAtlasesContext>& atlases, renderer::PassID background_pass,
      renderer::PassID icons_pass, renderer::PassID text_strokes_pass,
      renderer::PassID text_outlines_pass, const SpotlightParams& spotlight, float min_zoom,
      std::shared_ptr<platform::RunLoop> thread);

  // Takes both groups over.
  GLPointLabel(const std::shared_ptr<LabelableFeature>& feature,
               const model::AbsolutePosition& center, float min_zoom,
               std::unique_ptr<GLLabelGroup> primary, std::unique_ptr<GLLabelGroup> secondary,
               bool secondary_optional, const LabelPosition& position,
               const base::reffed_ptr<TextureAtlasesContext>& atlases,
               renderer::PassID background_pass, renderer::PassID icons_pass,
               renderer::PassID text_strokes_pass, renderer::PassID text_outlines_pass,
               const SpotlightParams& spotlight, std::shared_ptr<platform::RunLoop> thread);
  // The rendering copy for another thread.
  GLPointLabel(const GLPointLabel& other, std::shared_ptr<platform::RunLoop> thread);

  // GLLabel.
  base::reffed_ptr<GLLabel> Clone(std::shared_ptr<platform::RunLoop> thread) const override;
  std::vector<const model::Region2D*> Bounds() const override;
  const model::Region2D* SecondaryGroupBounds() const override;
  bool HasSecondaryGroup() const override { return secondary_group_ != nullptr; }
  bool IsSecondaryGroupOptional() const override { return secondary_optional_; }
  bool IsSecondaryGroupVisible() const override { return secondary_visible_; }
  void SetSecondaryGroupVisible(bool visible) override;
  bool UpdateCamera(const base::reffed_ptr<Camera>& camera) override;
  bool PrepareToDraw(renderer::EntityRenderer* renderer, const base::reffed_ptr<Camera>& camera,
                     bool camera_changed, RenderingFlags flags,
                     const renderer::Behavior* behavior) override;
  void UpdateAnimationState(const renderer::EntityRenderer* renderer) override;
  // The fade, then the scale and rotation animations, on the given clock.
  void UpdateAnimationsWithClock(const renderer::KRVx_Time* clock);
  void PrefetchGlyphs() override;
  bool IsStable() const override;
  void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                  const renderer::Behavior* behavior) override;
  int32_t label_type() const override { return kPointLabel; }
  model::Point2D LabelCenter() const override { return center_.position; }
  bool IsHitByTap(const model::WrappedFrustum2D& tap) const override;
  void LabelGroupHasLoadedIcons() override;
  void LogImpression(KRVUserEvent3Logger* logger) const override;
  const std::vector<base::reffed_ptr<text::GLText>>* GetGLTexts() const override {
    return &texts_;
  }
  uint64_t GetTextVertexDataVersion() override;
  renderer::PassID GetTextStrokesPassID() override { return text_strokes_pass_; }
  renderer::PassID GetTextOutlinesPassID() override { return text_outlines_pass_; }
  void SetDrawMode(LabelDrawMode mode) override;
  std::string StringValue() const override;

  // Impressions through the small logging interface; LogImpression hands the usage logger's.
  void LogImpressionTo(ImpressionLogger* logger) const;

  // Structure and layout.
  bool IsRotated() const { return center_.rotation != kUprightRotation; }
  void SetSecondaryGroupOptional(bool optional);
  void SetIconsRenderPassID(renderer::PassID pass);
  void SetCenter(const model::AbsolutePosition& center);
  void SetPrimaryGroup(std::unique_ptr<GLLabelGroup> group);
  void SetSecondaryGroup(std::unique_ptr<GLLabelGroup> group);
  void SetSecondaryPosition(const LabelPosition& position);
  void ResetBounds();
  void UpdateVisibleBounds();
  bool IsSearchResult() const;
  bool IsAd() const;
  static int32_t AttachmentFromPositionBits(uint8_t bits);
  // The screen offsets of the primary and the secondary group for the groups' sizes.
  static OffsetGroup PrimaryOffsets(const GLLabelGroup* primary);
  static OffsetGroup SecondaryOffsets(const GLLabelGroup* primary, const GLLabelGroup* secondary,
                                      const LabelPosition& position);
  static std::unique_ptr<model::Region2D> CalculateBoundsForRotatedLabel(
      const model::AbsolutePosition& center, const Camera& camera, const OffsetGroup& offsets);
  static std::unique_ptr<model::Region2D> ApplyProjectionToOffsetGroup(
      const OffsetGroup& offsets, const math::Vector2f& screen_point, const Camera& camera,
      bool* ok);

  // Drawing.
  void SetScale(float scale, ScaleAnimationType type);
  void SetRotation(double radians, bool animated);
  void SetPinned(bool pinned);
  math::Matrix4f CalculateRotation(const Camera& camera) const;
  void UpdateEntityTransformsWithCamera(const Camera& camera, bool navigating);
  // The label-local origin of the secondary group for the groups' sizes.
  static math::Vector2f SecondaryOrigin(const GLLabelGroup& primary,
                                        const GLLabelGroup& secondary,
                                        const LabelPosition& position);

  // What the batches read and set.
  const std::vector<base::reffed_ptr<Sprite>>& icon_sprites() const override {
    return icons_.sprites();
  }
  uint32_t icon_sprites_version() const override { return icons_.sprites_version(); }
  bool icons_rendered_in_batch() const { return icons_.rendered_in_batch(); }
  void set_icons_rendered_in_batch(bool in_batch) override {
    icons_.set_rendered_in_batch(in_batch);
  }
  renderer::PassID icons_pass() const override { return icons_pass_; }
  renderer::PassID background_pass() const { return background_pass_; }

  const model::AbsolutePosition& center() const { return center_; }
  const LabelPosition& secondary_position() const { return secondary_position_; }
  const GLLabelGroup* primary_group() const { return primary_group_.get(); }
  const GLLabelGroup* secondary_group() const { return secondary_group_.get(); }
  float pixel_scale() const { return pixel_scale_; }
  float scale() const { return scale_; }
  double rotation() const { return rotation_; }
  bool pinned() const { return pinned_; }
  bool needs_update() const { return needs_update_; }
  bool rendering_copy() const { return rendering_copy_; }
  ScaleAnimationState scale_animation_state() const { return scale_animation_state_; }
  const std::vector<base::reffed_ptr<renderer::Entity>>& background_entities() const {
    return background_entities_;
  }
  const std::vector<base::reffed_ptr<renderer::Entity>>& icon_entities() const {
    return icons_.entities();
  }
  bool icons_added() const { return icons_.added(); }
  const base::reffed_ptr<text::GLTextGroup>& text_group() const { return text_group_; }
  // The entity transform written last.
  const math::Matrix4f& transform() const { return transform_; }

  // The drawables (rendering copies only).
  void Update(bool immediate, float text_scale);
  void AddEntitiesForGroup(const GLLabelGroup* group, const math::Vector2f& origin,
                           bool immediate, float text_scale);
  base::reffed_ptr<GLModelStyledText> AddText(const math::Vector2f& position, float text_scale,
                                              const GLLabelGroupElementText* element);
  void AddSpriteForIcon(const math::Vector2f& position, const GLLabelGroupElementIcon* element);
  void AddBackgroundEntity(const math::Vector2f& min, const math::Vector2f& max, uint32_t color,
                           const model::Stroke& border);

 protected:
  ~GLPointLabel() override;

 private:
  void AddBgEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void RemoveBgEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void PrefetchGlyphsForGroup(const GLLabelGroup* group);
  // Sets the alpha of everything the label draws itself; true when any changed.
  bool UpdateAlphas();

  model::AbsolutePosition center_;
  LabelPosition secondary_position_;
  std::vector<std::unique_ptr<model::Region2D>> bounds_;
  std::vector<std::unique_ptr<model::Region2D>> visible_bounds_;
  mutable base::KRVx_Mutex bounds_lock_;
  std::unique_ptr<GLLabelGroup> primary_group_;
  std::unique_ptr<GLLabelGroup> secondary_group_;
  renderer::PassID background_pass_;
  renderer::PassID icons_pass_;
  renderer::PassID text_strokes_pass_;
  renderer::PassID text_outlines_pass_;
  bool spotlight_styler_;
  bool spotlight_text_;
  bool secondary_clickable_;
  float pixel_scale_ = -1.0f;
  bool last_camera_flat_ = false;
  float last_zoom_ = -1.0f;
  LabelIcons icons_;
  std::vector<base::reffed_ptr<renderer::Entity>> background_entities_;
  bool backgrounds_added_ = false;
  std::vector<base::reffed_ptr<text::GLText>> texts_;
  base::reffed_ptr<text::GLTextGroup> text_group_;
  bool needs_update_ = false;
  bool bounds_dirty_ = true;
  float scale_ = 1.0f;
  float scale_start_ = 1.0f;
  float scale_target_ = 1.0f;
  bool transform_dirty_ = false;
  double rotation_ = 0;
  double rotation_start_ = 0;
  double rotation_target_ = 0;
  bool rotation_dirty_ = false;
  bool glyphs_prefetched_ = false;
  bool glyphs_pending_ = false;
  bool rendering_copy_ = false;
  ScaleAnimationState scale_animation_state_ = kScaleIdle;
  RotationAnimationState rotation_animation_state_ = kRotationIdle;
  std::unique_ptr<renderer::Animation3D> scale_animation_;
  std::unique_ptr<renderer::Animation3D> rotation_animation_;
  bool secondary_visible_ = true;
  bool secondary_optional_;
  bool pinned_ = false;
  math::Matrix4f transform_;
};

}  // namespace vector
}  // namespace krvcore

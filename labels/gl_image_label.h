/*
 * Declares the callout image label: a GLLabel with no text, no secondary group and no collision
 * bounds. Its state splits into fields the positioner writes (image, anchor, identifier, point,
 * footprint) and entity fields that only a rendering copy uses. The setters raise needs_update_,
 * which PrepareToDraw on a rendering copy turns into images_rebuild_; images_built_ and
 * images_added_ then track building and adding the entity. The footprint is the one field kept
 * behind the mutex.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "model/matrix4f.h"
#include "model/point_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "renderer/entity.h"
#include "renderer/image_data.h"
#include "renderer/render_pass.h"

namespace krvcore {
namespace vector {

class LabelTheme;

// The label of a callout: one prepared image, upright and facing the viewer at a constant pixel
// size, with its anchor pixel on the label's point. It has no collision bounds of its own; the
// callout positioner chooses its image, point and footprint, and taps hit the footprint.
class GLImageLabel : public GLLabel {
 public:
  static base::reffed_ptr<GLImageLabel> CreateLabel(
      const std::shared_ptr<LabelableFeature>& feature, const base::reffed_ptr<Camera>& camera,
      const LabelTheme* theme, const base::reffed_ptr<TextureAtlasesContext>& atlases,
      std::shared_ptr<platform::RunLoop> thread);

  GLImageLabel(const std::shared_ptr<LabelableFeature>& feature, renderer::PassID pass,
               float min_zoom, const base::reffed_ptr<TextureAtlasesContext>& atlases,
               std::shared_ptr<platform::RunLoop> thread);
  // A rendering copy: the image, identifier, anchor, point and footprint, without entities.
  GLImageLabel(const GLImageLabel& other, std::shared_ptr<platform::RunLoop> thread);

  // Makes a rendering copy, the only kind of image label that draws or can be tapped.
  base::reffed_ptr<GLLabel> Clone(std::shared_ptr<platform::RunLoop> thread) const override;
  std::vector<const model::Region2D*> Bounds() const override;
  const model::Region2D* SecondaryGroupBounds() const override { return nullptr; }
  bool HasSecondaryGroup() const override { return false; }
  bool IsSecondaryGroupOptional() const override { return false; }
  bool IsSecondaryGroupVisible() const override { return false; }
  void SetSecondaryGroupVisible(bool) override {}
  // Returns true without looking at the camera.
  bool UpdateCamera(const base::reffed_ptr<Camera>&) override { return true; }
  bool PrepareToDraw(renderer::EntityRenderer* renderer, const base::reffed_ptr<Camera>& camera,
                     bool camera_changed, RenderingFlags flags,
                     const renderer::Behavior* behavior) override;
  void PrefetchGlyphs() override {}
  bool IsStable() const override;
  void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                  const renderer::Behavior* behavior) override;
  int32_t label_type() const override { return kImageLabel; }
  model::Point2D LabelCenter() const override { return world_point_; }
  bool IsHitByTap(const model::WrappedFrustum2D& tap) const override;
  // The text accessors report no texts, version 0 and null text passes.
  const std::vector<base::reffed_ptr<text::GLText>>* GetGLTexts() const override { return nullptr; }
  uint64_t GetTextVertexDataVersion() override { return 0; }
  renderer::PassID GetTextStrokesPassID() override { return nullptr; }
  renderer::PassID GetTextOutlinesPassID() override { return nullptr; }
  // Also used as the name of the entity and of its vertex data.
  std::string StringValue() const override { return "{image label}"; }

  // A rendering copy remakes its entity at the next PrepareToDraw.
  void Update();

  // What the callout positioner writes. A new point or image makes the entity be remade.
  void set_world_point(const model::Point2D& point);
  void set_image(const base::reffed_ptr<renderer::ImageData>& image, int32_t anchor_x,
                 int32_t anchor_y);
  // Changing only the identifier leaves the entity as it is.
  void set_image_identifier(uint32_t identifier) { image_identifier_ = identifier; }
  // The footprint does not touch the entity; only tap tests read it.
  void set_ground_frustum(const model::WrappedFrustum2D& frustum);

  const model::Point2D& world_point() const { return world_point_; }
  const base::reffed_ptr<renderer::ImageData>& image() const { return image_; }
  uint32_t image_identifier() const { return image_identifier_; }
  int32_t anchor_x() const { return anchor_x_; }
  int32_t anchor_y() const { return anchor_y_; }
  // Returns a copy taken under the lock.
  model::WrappedFrustum2D ground_frustum() const;
  bool needs_update() const { return needs_update_; }
  bool rendering_copy() const { return rendering_copy_; }
  renderer::PassID pass() const { return pass_; }
  const std::vector<base::reffed_ptr<renderer::Entity>>& image_entities() const {
    return image_entities_;
  }

  math::Matrix4f CalculateRotation(const Camera& camera) const;
  void UpdateEntityTransformsWithCamera(const Camera& camera);

 protected:
  ~GLImageLabel() override;

 private:
  void CreateEntitiesForImages();
  base::reffed_ptr<renderer::Entity> CreateEntityForImage(
      const base::reffed_ptr<renderer::ImageData>& image) const;
  bool PrepareImagesToDraw(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void AddImageEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void RemoveImageEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);

  // The single pass for the entity's vertex data and all of its states.
  renderer::PassID pass_;
  base::reffed_ptr<renderer::ImageData> image_;
  uint32_t image_identifier_ = 0xFFFFFFFFu;
  int32_t anchor_x_ = 0;
  int32_t anchor_y_ = 0;
  model::Point2D world_point_;
  model::WrappedFrustum2D ground_frustum_;
  // Mutable so const readers can lock it; it guards ground_frustum_ only.
  mutable base::KRVx_Mutex lock_;
  // Holds no entity or one, since CreateEntitiesForImages makes at most one.
  std::vector<base::reffed_ptr<renderer::Entity>> image_entities_;
  // Set by Update or by a consumed needs_update_, and cleared once the old entities have been
  // dropped.
  bool images_rebuild_ = false;
  bool images_added_ = false;
  bool images_built_ = false;
  // True at start, so a rendering copy's first PrepareToDraw builds its entity.
  bool needs_update_ = true;
  // Only the copy constructor sets this to true.
  bool rendering_copy_ = false;
};

}  // namespace vector
}  // namespace krvcore

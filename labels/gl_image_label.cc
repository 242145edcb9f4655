/*
 * Builds and drives a single textured quad entity for a callout image label. The setters mark the
 * label dirty. PrepareToDraw on a rendering copy turns that into a rebuild of the entity, adds it
 * to the renderer, places it from the camera and pushes the label's alpha into its shader state.
 * Only a rendering copy, made by Clone through the copy constructor, draws or answers taps; the
 * original only holds image, anchor, point and footprint. The footprint is the only field read and
 * written under the mutex.
 */
#include "labels/gl_image_label.h"

#include <utility>

#include "labels/label_drawing_access.h"
#include "model/frustum_2d.h"
#include "platform/gl/gles.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"
#include "renderer/fixed_function_states.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/sprite_camera.h"
#include "renderer/texture_state.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {
namespace {

// Interleaved layout matching kVertexPosition3D | kVertexTexCoord2D: position first, then texture
// coordinates.
struct ImageVertex {
  float x, y, z;
  float u, v;
};

// A footprint with all four corners at the origin, used as the starting footprint of a new label.
model::WrappedFrustum2D ZeroFrustum() {
  return model::WrappedFrustum2D(model::Point2D(), model::Point2D(), model::Point2D(),
                                 model::Point2D());
}

}  // namespace

base::reffed_ptr<GLImageLabel> GLImageLabel::CreateLabel(
    const std::shared_ptr<LabelableFeature>& feature, const base::reffed_ptr<Camera>& /*camera*/,
    const LabelTheme* /*theme*/, const base::reffed_ptr<TextureAtlasesContext>& atlases,
    std::shared_ptr<platform::RunLoop> thread) {
  // The camera and theme are ignored; every label made here draws in the callouts pass with min
  // zoom -1.
  return base::MakeReffed<GLImageLabel>(feature, renderer::KRVVectorMap::kPassIDCallouts, -1.0f,
                                        atlases, std::move(thread));
}

GLImageLabel::GLImageLabel(const std::shared_ptr<LabelableFeature>& feature, renderer::PassID pass,
                           float min_zoom, const base::reffed_ptr<TextureAtlasesContext>& atlases,
                           std::shared_ptr<platform::RunLoop> thread)
    : GLLabel(feature, min_zoom, atlases, std::move(thread)),
      pass_(pass),
      ground_frustum_(ZeroFrustum()) {}

// A copy starts dirty and marked as a rendering copy, so its first PrepareToDraw builds and adds
// its entity. The footprint is read through the locked accessor, and the entity flags keep their
// defaults.
GLImageLabel::GLImageLabel(const GLImageLabel& other, std::shared_ptr<platform::RunLoop> thread)
    : GLLabel(other, std::move(thread)),
      pass_(other.pass_),
      image_(other.image_),
      image_identifier_(other.image_identifier_),
      anchor_x_(other.anchor_x_),
      anchor_y_(other.anchor_y_),
      world_point_(other.world_point_),
      ground_frustum_(other.ground_frustum()),
      needs_update_(true),
      rendering_copy_(true) {}

GLImageLabel::~GLImageLabel() = default;

base::reffed_ptr<GLLabel> GLImageLabel::Clone(std::shared_ptr<platform::RunLoop> thread) const {
  return base::MakeReffed<GLImageLabel>(*this, std::move(thread));
}

std::vector<const model::Region2D*> GLImageLabel::Bounds() const {
  // Image labels keep nothing else away: they add no regions to the collision index.
  static const std::vector<const model::Region2D*>* const empty =
      new std::vector<const model::Region2D*>();
  return *empty;
}

bool GLImageLabel::IsStable() const {
  // Stable only after pending point or image changes are consumed and the entity is built and
  // added. A fresh copy becomes stable after its first PrepareToDraw.
  return !needs_update_ && !images_rebuild_ && images_added_ && images_built_;
}

void GLImageLabel::Update() {
  // Does nothing on an original label.
  if (rendering_copy_) images_rebuild_ = true;
}

void GLImageLabel::set_world_point(const model::Point2D& point) {
  // Writing an equal point does not trigger a rebuild. set_image, by contrast, always marks the
  // label dirty, even for the same image.
  if (point == world_point_) return;
  world_point_ = point;
  needs_update_ = true;
}

void GLImageLabel::set_image(const base::reffed_ptr<renderer::ImageData>& image, int32_t anchor_x,
                             int32_t anchor_y) {
  image_ = image;
  anchor_x_ = anchor_x;
  anchor_y_ = anchor_y;
  needs_update_ = true;
}

void GLImageLabel::set_ground_frustum(const model::WrappedFrustum2D& frustum) {
  lock_.Lock();
  ground_frustum_ = frustum;
  lock_.Unlock();
}

model::WrappedFrustum2D GLImageLabel::ground_frustum() const {
  lock_.Lock();
  model::WrappedFrustum2D frustum = ground_frustum_;
  lock_.Unlock();
  return frustum;
}

bool GLImageLabel::PrepareToDraw(renderer::EntityRenderer* renderer,
                                 const base::reffed_ptr<Camera>& camera, bool camera_changed,
                                 RenderingFlags flags, const renderer::Behavior* behavior) {
  // An original label never draws and always reports no change.
  if (!rendering_copy_) return false;
  bool changed = GLLabel::PrepareToDraw(renderer, camera, camera_changed, flags, behavior);
  // A new point or image is consumed here as a full entity rebuild.
  if (needs_update_) {
    images_rebuild_ = true;
    needs_update_ = false;
    changed = true;
  }
  const bool images_changed = PrepareImagesToDraw(renderer, Mutable(behavior));
  // The transform is recomputed only when a camera is given, and then only if the entity was
  // rebuilt or added or the camera changed.
  if ((images_changed || camera_changed) && camera) {
    UpdateEntityTransformsWithCamera(*camera);
    changed = true;
  }
  const float a = alpha();
  // Each entity's shader state takes the label's current alpha; an entity without an
  // AdjustableTextureShaderState in this pass is skipped.
  for (const auto& entity : image_entities_) {
    auto* state = dynamic_cast<renderer::AdjustableTextureShaderState*>(
        entity->State(renderer::kEntityStateShader, pass_).get());
    if (state != nullptr && state->alpha() != a) {
      state->set_alpha(a);
      changed = true;
    }
  }
  return changed;
}

// Three stages run in order: drop the old entities on rebuild, build when not built, add when not
// added. For example, after set_image on a copy, all three run in one call and report a change.
bool GLImageLabel::PrepareImagesToDraw(renderer::EntityRenderer* renderer,
                                       renderer::Behavior* behavior) {
  bool changed = false;
  if (images_rebuild_) {
    if (images_added_) RemoveImageEntities(renderer, behavior);
    image_entities_.clear();
    images_built_ = images_rebuild_ = false;
    changed = true;
  }
  if (!images_built_) {
    CreateEntitiesForImages();
    images_built_ = true;
  }
  if (!images_added_) {
    AddImageEntities(renderer, behavior);
    changed = true;
  }
  return changed;
}

void GLImageLabel::CreateEntitiesForImages() {
  image_entities_.clear();
  // With no image the list stays empty, and the label still counts as built and, after
  // AddImageEntities, as added.
  if (image_) {
    if (auto entity = CreateEntityForImage(image_)) image_entities_.push_back(std::move(entity));
  }
}

base::reffed_ptr<renderer::Entity> GLImageLabel::CreateEntityForImage(
    const base::reffed_ptr<renderer::ImageData>& image) const {
  if (!image) return nullptr;
  const float w = static_cast<float>(image->GetWidth());
  const float h = static_cast<float>(image->GetHeight());
  const float ax = static_cast<float>(anchor_x_);
  const float ay = static_cast<float>(anchor_y_);
  // Label-local pixels with y upward; texture row 0 is the image's top row.
  const std::vector<ImageVertex> vertices = {
      {w - ax, ay, 0, 1, 0}, {-ax, ay, 0, 0, 0}, {w - ax, ay - h, 0, 1, 1}, {-ax, ay - h, 0, 0, 1}};
  const std::string name = StringValue();
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(base::MakeReffed<renderer::InterleavedVertexData>(
                            vertices,
                            renderer::InterleavedVertexData::kVertexPosition3D |
                                renderer::InterleavedVertexData::kVertexTexCoord2D,
                            GL_TRIANGLE_STRIP, name),
                        pass_);
  // Clamping keeps samples at the quad's edges from wrapping to the opposite side of the image.
  entity->SetState(
      base::MakeReffed<renderer::TextureState>(image, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE), pass_);
  // A source factor of ONE treats the texture's colors as already multiplied by alpha.
  entity->SetState(base::MakeReffed<renderer::BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), pass_);
  entity->SetState(base::MakeReffed<renderer::AdjustableTextureShaderState>(true), pass_);
  entity->set_name(name);
  return entity;
}

void GLImageLabel::AddImageEntities(renderer::EntityRenderer* renderer,
                                    renderer::Behavior* behavior) {
  // Adding twice is a no-op. The flag is set even when the renderer is null.
  if (images_added_) return;
  if (renderer) {
    renderer->BehaviorAddEntities(behavior, image_entities_.begin(), image_entities_.end());
  }
  images_added_ = true;
}

void GLImageLabel::RemoveImageEntities(renderer::EntityRenderer* renderer,
                                       renderer::Behavior* behavior) {
  if (!images_added_) return;
  if (renderer) {
    renderer->BehaviorRemoveEntities(behavior, image_entities_.begin(), image_entities_.end());
  }
  images_added_ = false;
}

void GLImageLabel::RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                              const renderer::Behavior* behavior) {
  // The base entities leave first, then the image entity if it was added. images_added_ ends
  // false, so the next PrepareToDraw adds the entity again.
  GLLabel::RemoveEntitiesFromRenderer(renderer, behavior);
  if (images_added_) RemoveImageEntities(renderer, Mutable(behavior));
}

math::Matrix4f GLImageLabel::CalculateRotation(const Camera& camera) const {
  const CameraPosition& position = camera.GetCameraPosition();
  // Combines a rotation by minus the camera bearing about Z with one by the viewing angle about X.
  return math::Matrix4f::Identity()
      .RotatedZ(static_cast<float>(-position.bearing_radians()))
      .RotatedX(static_cast<float>(position.viewing_angle_radians()));
}

void GLImageLabel::UpdateEntityTransformsWithCamera(const Camera& camera) {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  // The pixel-snapped point, taken relative to the camera target and wrapped across the world's x
  // bounds, becomes the translation, divided by the eye height like the scale.
  const model::Point2D p = camera.AlignToPixelGrid(world_point_);
  const double depth = camera.GetSceneDepth(p, true);
  const float e = values.eye_height;
  const model::Point2D t = (p - values.target).wrapXToWorldBounds();
  // One image pixel is one screen pixel at the image's own depth.
  const float pixel = static_cast<float>(
      depth / (static_cast<double>(camera.render_height_px()) * camera.focal_factor()));
  const float s = pixel / e;
  math::Matrix4f m;
  m.at(0, 3) = static_cast<float>(t.x) / e;
  m.at(1, 3) = static_cast<float>(t.y) / e;
  math::Matrix4f scale;
  for (int i = 0; i < 3; ++i) scale.at(i, i) = s;
  const math::Matrix4f transform = m * scale * CalculateRotation(camera);
  // All image entities share the one transform.
  for (const auto& entity : image_entities_) entity->SetTransform(transform);
}

bool GLImageLabel::IsHitByTap(const model::WrappedFrustum2D& tap) const {
  // Only a visible rendering copy can be hit. The tap region is built before the lock is taken, so
  // only the footprint test runs under it.
  if (!visible() || !rendering_copy_) return false;
  const std::unique_ptr<model::Region2D> region = tap.UnwrappedRegion();
  lock_.Lock();
  const bool hit = ground_frustum_.IntersectsRegion2D(*region);
  lock_.Unlock();
  return hit;
}

}  // namespace vector
}  // namespace krvcore

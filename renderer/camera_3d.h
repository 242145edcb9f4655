#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "model/vector2f.h"
#include "model/vector3f.h"
#include "renderer/render_pass.h"
#include "renderer/render_target.h"
#include "renderer/resource.h"
#include "renderer/transformable.h"

namespace krvcore {
namespace renderer {

class Camera3D;
class EntityRenderer;
class RenderBin;

class ProjectionChangeListener {
 public:
  virtual void OnProjectionChanged(Camera3D* camera, const math::Matrix4f& projection) = 0;

 protected:
  ~ProjectionChangeListener() = default;
};

// Turns world coordinates into clip coordinates for the bins it is bound to. Every change of
// the view-projection product advances a version number, so entities keep their cached
// matrices until the camera really moves.
class Camera3D : public Resource, public Transformable, public RenderTarget::SizeChangedListener {
 public:
  Camera3D(const base::reffed_ptr<RenderTarget>& target, std::vector<PassID> passes,
           float near_plane, float far_plane, float field_of_view);
  Camera3D(const base::reffed_ptr<RenderTarget>& target, std::vector<PassID> passes,
           bool flip_vertically, float near_plane, float far_plane, float field_of_view);

  // A bin's use of the camera keeps the target in use.
  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  // The placement of the camera in the world: the inverse of the view matrix.
  void SetTransform(const math::Matrix4f& transform) override;
  math::Matrix4f Transform() const override;
  void OnRenderTargetSizeChanged(RenderTarget* target, int32_t width, int32_t height) override;
  virtual std::string StringValue() const;

  void SetViewMatrix(const math::Matrix4f& view);
  void SetLookAt(math::Vector3f eye, math::Vector3f center, math::Vector3f up);
  void SetProjection(float near_plane, float far_plane, float field_of_view);

  void AddProjectionChangeListener(ProjectionChangeListener* listener);
  void RemoveProjectionChangeListener(ProjectionChangeListener* listener);

  math::Matrix4f ComputeMVP(const math::Matrix4f& model) const { return vp_matrix_ * model; }
  math::Matrix4f ComputeMV(const math::Matrix4f& model) const { return view_matrix_ * model; }

  void PreDraw(EntityRenderer* renderer, RenderBin* bin);
  void PostDraw(EntityRenderer* renderer, RenderBin* bin);

  const math::Matrix4f& view_matrix() const { return view_matrix_; }
  const math::Matrix4f& projection_matrix() const { return projection_matrix_; }
  const math::Matrix4f& vp_matrix() const { return vp_matrix_; }
  uint32_t vp_version() const { return vp_version_; }
  RenderTarget* render_target() const { return render_target_.get(); }
  const std::vector<PassID>& passes() const { return passes_; }
  float near_plane() const { return near_; }
  float far_plane() const { return far_; }
  float field_of_view() const { return field_of_view_; }
  bool flip_vertically() const { return flip_vertically_; }
  bool has_size() const { return has_size_; }

  int32_t render_width_px() const { return render_target_->width(); }
  int32_t render_height_px() const { return render_target_->height(); }
  float render_scale() const { return render_target_->scale(); }
  float render_width_pt() const { return render_target_->width() / render_target_->scale(); }
  float render_height_pt() const { return render_target_->height() / render_target_->scale(); }

  // The projection of a target of the given pixel size. A field of view of 0 or less is
  // orthographic; a non-zero centre offset moves the perspective's centre.
  static math::Matrix4f ComputeProjectionMatrix(int32_t width_px, int32_t height_px,
                                                float near_plane, float far_plane,
                                                float field_of_view, math::Vector2f center_offset,
                                                bool flip_vertically);

 protected:
  ~Camera3D() override;

 private:
  void Initialize();
  void UpdateHasSize();
  void UpdateProjection(int32_t width_px, int32_t height_px);
  void UpdateVpMatrix();
  void NotifyProjectionListeners();

  math::Matrix4f view_matrix_;
  std::list<ProjectionChangeListener*> projection_listeners_;
  math::Matrix4f projection_matrix_;
  math::Matrix4f vp_matrix_;
  bool flip_vertically_ = false;
  uint32_t vp_version_ = 0;
  base::reffed_ptr<RenderTarget> render_target_;
  std::vector<PassID> passes_;
  float near_;
  float far_;
  float field_of_view_;
  bool has_size_ = false;
};

}  // namespace renderer
}  // namespace krvcore

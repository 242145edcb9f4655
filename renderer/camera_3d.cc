/*
 * Keeps a camera's view matrix, its projection and their product. The projection is derived from
 * the render target's pixel size and centre offset together with the near and far planes, field of
 * view and flip flag. Every setter ends in UpdateVpMatrix, which recomputes the product and
 * advances vp_version_. Projection changes go through UpdateProjection, which then tells the
 * projection listeners. The camera is a size listener of its target from construction until
 * destruction, and keeps the target in use while it is in use itself.
 */
#include "renderer/camera_3d.h"

#include <cmath>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "renderer/matrix_inverse.h"

namespace krvcore {
namespace renderer {

// Delegates with flip_vertically false.
Camera3D::Camera3D(const base::reffed_ptr<RenderTarget>& target, std::vector<PassID> passes,
                   float near_plane, float far_plane, float field_of_view)
    : Camera3D(target, std::move(passes), false, near_plane, far_plane, field_of_view) {}

Camera3D::Camera3D(const base::reffed_ptr<RenderTarget>& target, std::vector<PassID> passes,
                   bool flip_vertically, float near_plane, float far_plane, float field_of_view)
    : flip_vertically_(flip_vertically),
      render_target_(target),
      passes_(std::move(passes)),
      near_(near_plane),
      far_(far_plane),
      field_of_view_(field_of_view) {
  Initialize();
}

Camera3D::~Camera3D() { render_target_->RemoveSizeChangeListener(this); }

// The first projection does not notify listeners, since none can be registered yet. Its VP update
// takes the version from 0 to 1.
void Camera3D::Initialize() {
  UpdateHasSize();
  projection_matrix_ =
      ComputeProjectionMatrix(render_target_->width(), render_target_->height(), near_, far_,
                              field_of_view_, render_target_->center_offset(), flip_vertically_);
  render_target_->AddSizeChangeListener(this);
  UpdateVpMatrix();
}

// A use of the camera takes a use of the target, and the camera's use fails if the target's fails.
bool Camera3D::WillStartUsingResource() { return render_target_->UsingRef(); }

void Camera3D::DidStopUsingResource() { render_target_->UsingUnref(); }

void Camera3D::SetTransform(const math::Matrix4f& transform) {
  // A singular transform gives the identity view.
  view_matrix_ = InvertedOrIdentity(transform);
  UpdateVpMatrix();
}

math::Matrix4f Camera3D::Transform() const { return InvertedOrIdentity(view_matrix_); }

// The target calls this with its new size, which the projection uses directly.
void Camera3D::OnRenderTargetSizeChanged(RenderTarget*, int32_t width, int32_t height) {
  UpdateHasSize();
  UpdateProjection(width, height);
}

std::string Camera3D::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

void Camera3D::SetViewMatrix(const math::Matrix4f& view) {
  view_matrix_ = view;
  UpdateVpMatrix();
}

void Camera3D::SetLookAt(math::Vector3f eye, math::Vector3f center, math::Vector3f up) {
  view_matrix_ = math::Matrix4f::MakeLookAt(eye, center, up);
  UpdateVpMatrix();
}

void Camera3D::SetProjection(float near_plane, float far_plane, float field_of_view) {
  near_ = near_plane;
  far_ = far_plane;
  field_of_view_ = field_of_view;
  UpdateProjection(render_target_->width(), render_target_->height());
}

void Camera3D::UpdateProjection(int32_t width_px, int32_t height_px) {
  projection_matrix_ = ComputeProjectionMatrix(width_px, height_px, near_, far_, field_of_view_,
                                               render_target_->center_offset(), flip_vertically_);
  UpdateVpMatrix();
  // Listeners are told after the VP update, so one that reads vp_matrix() sees the new product.
  NotifyProjectionListeners();
}

void Camera3D::AddProjectionChangeListener(ProjectionChangeListener* listener) {
  // Duplicates are kept: a listener added twice is called twice per change, and remove() drops
  // every copy.
  projection_listeners_.push_front(listener);
}

void Camera3D::RemoveProjectionChangeListener(ProjectionChangeListener* listener) {
  projection_listeners_.remove(listener);
}

void Camera3D::NotifyProjectionListeners() {
  // Iterating a copy lets a listener add or remove listeners during its call.
  const std::list<ProjectionChangeListener*> listeners = projection_listeners_;
  for (ProjectionChangeListener* listener : listeners) {
    listener->OnProjectionChanged(this, projection_matrix_);
  }
}

void Camera3D::PreDraw(EntityRenderer* renderer, RenderBin*) { render_target_->PreDraw(renderer); }

void Camera3D::PostDraw(EntityRenderer* renderer, RenderBin*) {
  render_target_->PostDraw(renderer);
}

// Sizes in points are pixels divided by scale: 200 pixels at scale 2 are 100 points.
void Camera3D::UpdateHasSize() { has_size_ = render_width_pt() > 0 && render_height_pt() > 0; }

void Camera3D::UpdateVpMatrix() {
  // Projection times view: the view applies first to a model-space point.
  vp_matrix_ = projection_matrix_ * view_matrix_;
  ++vp_version_;
}

math::Matrix4f Camera3D::ComputeProjectionMatrix(int32_t width_px, int32_t height_px, float n,
                                                 float f, float field_of_view,
                                                 math::Vector2f offset, bool flip_vertically) {
  math::Matrix4f p;
  for (float& v : p.m) v = 0;
  const float width = static_cast<float>(width_px);
  const float height = static_cast<float>(height_px);
  if (field_of_view > 0) {
    // A view being laid out may have one side of 0 pixels; a square aspect keeps the matrix
    // finite until it has a real size.
    const float aspect = (width_px != 0 && height_px != 0) ? width / height : 1.0f;
    // The off-centre frustum is built only for a real size and a non-zero offset. A zero offset
    // gives the same matrix as the symmetric form below.
    if (width_px != 0 && height_px != 0 && !(offset.x == 0 && offset.y == 0)) {
      const float t = std::tan(field_of_view / 2);
      const float frustum_height = 2 * t * n;
      const float frustum_width = aspect * frustum_height;
      // Worked example: a width of 200 and offset.x of 100 give right = 0 and left =
      // -frustum_width, so at(0, 2) is -1 and the eye's centre line projects to x = 1, the right
      // edge.
      const float right = (0.5f - offset.x / width) * frustum_width;
      const float left = right - frustum_width;
      const float top = (0.5f - offset.y / height) * frustum_height;
      const float bottom = top - frustum_height;
      // These are the standard frustum terms. The near plane maps to z = -1 and the far plane to z
      // = 1 after the divide by w, which at(3, 2) = -1 sets to -z.
      p.at(0, 0) = 2 * n / (right - left);
      p.at(1, 1) = 2 * n / (top - bottom);
      p.at(0, 2) = (right + left) / (right - left);
      p.at(1, 2) = (top + bottom) / (top - bottom);
      p.at(2, 2) = -(f + n) / (f - n);
      p.at(3, 2) = -1;
      p.at(2, 3) = -2 * f * n / (f - n);
    } else {
      // c is the cotangent of half the field of view. Dividing x by aspect gives a 200 by 100
      // target half the x scale of y.
      const float c = 1.0f / std::tan(field_of_view / 2);
      p.at(0, 0) = c / aspect;
      p.at(1, 1) = c;
      p.at(2, 2) = (n + f) / (n - f);
      p.at(3, 2) = -1;
      p.at(2, 3) = 2 * f * n / (n - f);
    }
  } else {
    // The same guard for the pixel box: a side of 0 pixels counts as 1.
    const float box_width = width_px != 0 ? width : 1.0f;
    const float box_height = height_px != 0 ? height : 1.0f;
    // The box is centred on the eye and ignores the offset: a width of 200 gives a scale of 0.01,
    // so x = 100 maps to 1.
    p.at(0, 0) = 2 / box_width;
    p.at(1, 1) = 2 / box_height;
    // z = -n maps to -1 and z = -f maps to 1.
    p.at(2, 2) = -2 / (f - n);
    p.at(2, 3) = -(f + n) / (f - n);
    p.at(3, 3) = 1;
  }
  if (flip_vertically) {
    // Negating column 1 flips the sign of each output's share of eye-space y, so a point above the
    // eye lands below the centre.
    for (int row = 0; row < 4; ++row) p.at(row, 1) = -p.at(row, 1);
  }
  return p;
}

}  // namespace renderer
}  // namespace krvcore

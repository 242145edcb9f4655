/*
 * Gathers what a scene draws over its imagery and answers hit tests on it. The constructor makes
 * the markers group and puts it first in groups_. AddLink adds an arrow to both groups_ and
 * onScreenLinks_ under lock_, plus a name when the link has a label, and AddEntitiesToRenderer
 * then hands every group to the renderer. Hiding arrows or names sets the model side of a value
 * and posts it to the renderer, whose callback runs ApplyLinkAlpha with the render-side values;
 * SetAlpha applies the overall opacity directly. Tap tests project each box through the
 * view-projection matrix with GetDistanceForTapOnBounds.
 */
#include "panoramas/engine/overlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "panoramas/kerbline_angles.h"
#include "renderer/entity_renderer.h"

namespace krvcore::kerbline {

namespace {

// The screen rectangle of a box seen through M, widened by the slop: the distance from the tap to
// its centre when the tap lies inside, nothing otherwise. Corners outside the depth range are
// left out, so a box wholly behind the camera is never hit.
std::optional<float> GetDistanceForTapOnBounds(const BoundingBox& box, const math::Matrix4f& m,
                                               math::Vector2f tap, math::Vector2f viewSize,
                                               float slop) {
  float minX = std::numeric_limits<float>::infinity();
  float minY = minX;
  float maxX = -minX;
  float maxY = -minX;
  bool any = false;
  // A corner with w = 0 is skipped to avoid dividing by zero, and the negated range test also
  // drops a NaN depth.
  for (const math::Vector3f& p : box.GetAllPoints()) {
    const math::Vector4f clip = m * math::Vector4f{p.x, p.y, p.z, 1};
    if (clip.w == 0) continue;
    const float z = clip.z / clip.w;
    if (!(z >= -1 && z <= 1)) continue;
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    any = true;
  }
  if (!any) return std::nullopt;
  // NDC to points with y flipped: x = -1 maps to 0, x = 1 to the view width, y = 1 to the top. In
  // a 400-point view, NDC x from -0.1 to 0.1 spans 180 to 220 points, or 170 to 230 with a slop of
  // 10.
  const float left = (minX + 1) / 2 * viewSize.x - slop;
  const float right = (maxX + 1) / 2 * viewSize.x + slop;
  const float top = (1 - maxY) / 2 * viewSize.y - slop;
  const float bottom = (1 - minY) / 2 * viewSize.y + slop;
  if (tap.x < left || tap.x > right || tap.y < top || tap.y > bottom) return std::nullopt;
  // The slop widens both sides equally, so the centre used for the distance is that of the
  // unwidened rectangle.
  return std::hypot(tap.x - (left + right) / 2, tap.y - (top + bottom) / 2);
}

}  // namespace

Overlay::Overlay(const base::reffed_ptr<Camera>& camera,
                 const base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context,
                 bool visible)
    : markersGroup_(base::MakeReffed<MarkersOverlayEntityGroup>(camera, context)),
      opacity_(visible ? 1.0f : 0.0f),
      hideArrows_(base::MakeReffed<krvcore::vector::ModelRendererValue<bool>>(kHideArrowsName, 0)),
      hideNames_(base::MakeReffed<krvcore::vector::ModelRendererValue<bool>>(kHideNamesName, 0)),
      context_(context) {
  // The markers group comes first, so it is handed to the renderer before any arrow or name.
  groups_.push_back(markersGroup_);
  // Opacity starts at 1 for a visible overlay and 0 otherwise, and both hide values start false.
  markersGroup_->SetAlpha(opacity_);
  arrowMesh_ = ArrowVertexData();
}

Overlay::~Overlay() = default;

void Overlay::AddLink(const KerblineLink& link) {
  links_.push_back(link);
  auto arrow = base::MakeReffed<ArrowOverlayEntityGroup>(arrowMesh_, link.heading);
  // The arrow's starting opacity comes from the model-side hide value; the render-side one takes
  // over once ApplyLinkAlpha runs.
  arrow->SetAlpha(hideArrows_->model_value() ? 0 : opacity_);
  base::reffed_ptr<TextOverlay> name;
  if (!link.label.empty()) {
    name = base::MakeReffed<TextOverlay>(context_, link.label);
    name->SetupTransform(link.heading);
    name->SetAlpha(hideNames_->model_value() ? 0 : opacity_);
  }
  // Only the lists that ApplyLinkAlpha and the tap test also read change under the lock; the arrow
  // and name are built before it.
  base::MutexLock lock(&lock_);
  onScreenLinks_.push_back({arrow, name, link});
  groups_.push_back(arrow);
  if (name != nullptr) groups_.push_back(name);
}

void Overlay::PostHideValue(krvcore::vector::ModelRendererValue<bool>* value) {
  // The lambda captures self, a reffed pointer to this overlay, so the callback keeps a reference
  // to the overlay it calls ApplyLinkAlpha on.
  base::reffed_ptr<Overlay> self(this, base::kTakeNewRef);
  value->UpdateRendererValue(renderer_, [self](krvcore::renderer::EntityRenderer*) {
    self->ApplyLinkAlpha();
    return true;
  });
}

void Overlay::AddEntitiesToRenderer(krvcore::renderer::EntityRenderer* renderer) {
  renderer_ = renderer;
  // Posting both values on attach brings the render-side hide values and the link opacities in
  // line with any setting made while detached.
  PostHideValue(hideArrows_.get());
  PostHideValue(hideNames_.get());
  base::MutexLock lock(&lock_);
  for (const auto& group : groups_) group->AddEntitiesToRenderer(renderer);
}

void Overlay::RemoveEntitiesFromRenderer(krvcore::renderer::EntityRenderer* renderer) {
  renderer_ = nullptr;
  base::MutexLock lock(&lock_);
  for (const auto& group : groups_) group->RemoveEntitiesFromRenderer(renderer);
}

void Overlay::SetAlpha(float alpha) {
  opacity_ = alpha;
  markersGroup_->SetAlpha(alpha);
  ApplyLinkAlpha();
}

void Overlay::ApplyLinkAlpha() {
  // The opacities come from the render-side values, not the model-side ones, and are worked out
  // once before the lock.
  const float arrowAlpha = hideArrows_->renderer_value() ? 0 : opacity_;
  const float nameAlpha = hideNames_->renderer_value() ? 0 : opacity_;
  base::MutexLock lock(&lock_);
  for (const OnScreenLink& link : onScreenLinks_) {
    link.arrow->SetAlpha(arrowAlpha);
    if (link.name != nullptr) link.name->SetAlpha(nameAlpha);
  }
}

void Overlay::set_hide_arrows(bool hide) {
  hideArrows_->Set(hide, nullptr);
  // While detached only the model value changes; AddEntitiesToRenderer posts it on the next
  // attach.
  if (renderer_ != nullptr) PostHideValue(hideArrows_.get());
}

void Overlay::set_hide_names(bool hide) {
  hideNames_->Set(hide, nullptr);
  if (renderer_ != nullptr) PostHideValue(hideNames_.get());
}

bool Overlay::GetLinkForYaw(float worldYaw, KerblineLink* out) const {
  if (hideArrows_->model_value()) return false;
  // Adding 2π before fmod maps a yaw from -2π upward into [0, 2π): -0.5 becomes about 5.78.
  const float yaw = std::fmod(worldYaw + kKerblineTwoPi, kKerblineTwoPi);
  const KerblineLink* best = nullptr;
  float bestDelta = 0;
  for (const KerblineLink& link : links_) {
    float delta = std::fabs(link.heading - yaw);
    // The shorter way round the circle: heading 0.1 and yaw 6.2 give 6.1, which becomes about
    // 0.18.
    delta = std::min(delta, kKerblineTwoPi - delta);
    if (delta < kMaxCloseAngle && (best == nullptr || delta < bestDelta)) {
      best = &link;
      bestDelta = delta;
    }
  }
  if (best == nullptr) return false;
  if (out != nullptr) *out = *best;
  return true;
}

bool Overlay::GetLinkForTap(math::Vector2f tap, math::Vector2f viewSize,
                            const math::Matrix4f& viewProjection, float slop, KerblineLink* out) {
  if (hideArrows_->model_value()) return false;
  float best = std::numeric_limits<float>::infinity();
  bool hit = false;
  base::MutexLock lock(&lock_);
  for (const OnScreenLink& link : onScreenLinks_) {
    const std::optional<float> distance =
        GetDistanceForTapOnBounds(link.arrow->GetBoundingBox(),
                                  viewProjection * link.arrow->Transform(), tap, viewSize, slop);
    // out is rewritten on each closer hit, so it ends with the link whose centre is nearest the
    // tap, and is left untouched when nothing is hit.
    if (distance && *distance < best) {
      best = *distance;
      hit = true;
      if (out != nullptr) *out = link.link;
    }
  }
  return hit;
}

bool Overlay::GetMarkerForTap(math::Vector2f tap, math::Vector2f viewSize,
                              const math::Matrix4f& viewProjection, float slop,
                              long long* outEntityID) const {
  double best = std::numeric_limits<double>::infinity();
  bool hit = false;
  for (const auto& [marker, transform, box] : markersGroup_->GetMarkerTransforms()) {
    if (!GetDistanceForTapOnBounds(box, viewProjection * transform, tap, viewSize, slop)) continue;
    // The box test only decides a hit; among hits the marker with the smallest distance wins, and
    // on equal distances the first in identifier order.
    if (marker->distance() < best) {
      best = marker->distance();
      hit = true;
      if (outEntityID != nullptr) *outEntityID = marker->entityID();
    }
  }
  return hit;
}

void Overlay::UpdateMarker(const base::reffed_ptr<KerblineSceneMarker>& marker) {
  markersGroup_->UpdateMarker(marker);
}

void Overlay::RemoveMarker(long long entityID) { markersGroup_->RemoveMarker(entityID); }

std::vector<Overlay::OnScreenLink> Overlay::on_screen_links() {
  base::MutexLock lock(&lock_);
  return onScreenLinks_;
}

std::vector<base::reffed_ptr<OverlayEntityGroup>> Overlay::groups() {
  base::MutexLock lock(&lock_);
  return groups_;
}

}  // namespace krvcore::kerbline

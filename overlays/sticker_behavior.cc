/*
 * Turns queued marker operations into sprite entities for one renderer, and keeps them placed,
 * ordered and animated as the camera moves. PushOp appends updates, clears and icon refreshes to a
 * queue under the mutex. Once per frame, Commit drains that queue through ApplyUpdate and Clear,
 * then calls PlaceSticker on every sticker after a camera change, or otherwise only on those
 * touched this frame. Placement culls stickers beyond twice the larger render dimension, adding
 * them to or removing them from the renderer only when that state flips. InstallOrdering rekeys
 * the whole bin when the bearing changes or the camera drifts from the keys' origin. Commit does
 * nothing until Bind has given it a camera.
 */
#include "overlays/sticker_behavior.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>

#include "base/class_name.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "model/model_constants.h"
#include "overlays/overlay.h"
#include "platform/location/location_coordinate.h"
#include "renderer/entity_renderer.h"
#include "renderer/vector_map_passes.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::renderer::EntityRenderer;

namespace {

// The name of an image's atlas entries, the same for all its frames.
std::string AtlasName(const platform::Image& image) {
  return KRVObjectDescription("Image", &image);
}

// How far the camera may move from the keys' origin before they are measured again.
constexpr int32_t kKeyOriginDrift = KRVx_kModel_WorldWidth / 16;

// Maps a finite angle into [0, period), skipping fmod when it is already there. The second fmod
// folds negative remainders back: -0.5 with period 2π gives fmod -0.5, plus 2π is about 5.78,
// which stays 5.78.
double WrapAngle(double angle, double period) {
  if (angle >= 0 && angle < period) return angle;
  return std::fmod(std::fmod(angle, period) + period, period);
}

}  // namespace

KRVStickerBehavior::KRVStickerBehavior(std::shared_ptr<KRVOffscreenEntitiesHostView> host)
    : Behavior(kKRVStickerBehaviorID, 0, 0), host_(std::move(host)) {}

// Undoes the AddListener made in Bind, if a cache is still bound.
KRVStickerBehavior::~KRVStickerBehavior() {
  if (images_) images_->RemoveListener(this);
}

void KRVStickerBehavior::Bind(reffed_ptr<krvcore::vector::Camera> camera,
                              krvcore::renderer::SortedRenderBin* bin,
                              reffed_ptr<krvcore::vector::UserTextureCache> images) {
  // Leaves the old cache's listeners before images_ changes, so rebinding the same cache ends with
  // a single registration.
  if (images_) images_->RemoveListener(this);
  camera_ = std::move(camera);
  cameraTracker_.reset();
  if (camera_) {
    cameraTracker_.emplace(camera_->camera_token());
    // The first comparison reports a change.
    cameraTracker_->set_last_token(camera_->camera_token()->get_state_token() - 1);
  }
  bin_ = bin;
  images_ = std::move(images);
  if (images_) images_->AddListener(this);
  // With no bearing remembered, the next Commit recomputes every key and installs the ordering on
  // the new bin. That Commit's first camera check always reports a change.
  lastBearing_.reset();
}

void KRVStickerBehavior::PushOp(const KRVStickerOperation& op) {
  krvcore::base::MutexLock lock(&mutex_);
  pending_.push_back(op);
  // Each queued update of a view marker adds one to its id's count, and ApplyUpdate takes one off,
  // so only the last queued update reaches 0. For example, three updates of id 7 give 3, and only
  // the third leaves 0 and captures. The view reaches the host as soon as it is queued.
  if (op.kind == KRVStickerOperation::kUpdate && op.style && op.style->iconView() &&
      platform::LocationCoordinate2DIsValid(op.coordinate)) {
    ++captureCounts_[op.id];
    host_->addEntityView(op.style->iconView(), kKRVOffscreenEntityTypeMarkerView);
  }
}

void KRVStickerBehavior::TextureAtlasCacheDidClear(krvcore::vector::TextureAtlasCache*) {
  // Only queues the refresh; Commit then swaps every sticker's icon for a fresh atlas entry chosen
  // for the current time.
  PushOp({KRVStickerOperation::kRefreshIcons, 0, nullptr, {}});
}

reffed_ptr<KRVStickerEntity> KRVStickerBehavior::stickerForID(uint64_t id) const {
  auto found = all_.find(id);
  return found == all_.end() ? nullptr : found->second;
}

bool KRVStickerBehavior::Initialize(EntityRenderer* renderer) {
  // With no stickers there is nothing to restore, so false is returned. Culled stickers stay out
  // until PlaceSticker finds them in range again.
  if (all_.empty()) return false;
  for (const auto& [id, sticker] : all_) {
    if (!sticker->culled()) renderer->BehaviorAddEntity(this, sticker);
  }
  // The new renderer's atlases hold none of the icons yet.
  PushOp({KRVStickerOperation::kRefreshIcons, 0, nullptr, {}});
  return true;
}

reffed_ptr<krvcore::renderer::SpriteIcon> KRVStickerBehavior::AllocateIconForRef(
    const std::shared_ptr<const platform::Image>& image, const std::string& name) {
  // Null without a bound cache or an image; a null from the cache is also reported as an internal
  // error.
  if (!images_ || !image) return nullptr;
  reffed_ptr<krvcore::renderer::SpriteIcon> icon = images_->IconForRef(image, name);
  if (!icon) KRV_REPORT_ERROR_INTERNAL("Failed to allocate texture space for marker");
  return icon;
}

reffed_ptr<krvcore::renderer::SpriteIcon> KRVStickerBehavior::SelectFrame(
    const std::shared_ptr<platform::Image>& image, double now, double start) {
  if (!image) return nullptr;
  std::shared_ptr<const platform::Image> frame = image;
  // An animated image picks its frame from the time since start: with a 1 s duration and 4 frames,
  // 0.5 s in gives frame 2 and 1.0 s wraps to frame 0. The atlas name comes from the parent image,
  // so all its frames share it.
  if (!image->images().empty()) {
    frame =
        image
            ->images()[KRVStickerFrameIndex(now, start, image->duration(), image->images().size())];
  }
  return AllocateIconForRef(frame, AtlasName(*image));
}

bool KRVStickerBehavior::UpdateMultiFrameMarkers(double now) {
  bool swapped = false;
  for (const auto& [id, sticker] : animatedImages_) {
    if (sticker->culled()) continue;
    if (auto icon = SelectFrame(sticker->style()->icon(), now, sticker->startTime())) {
      // SwapIcon runs first so the || never skips it; the result is true if any unculled sticker
      // changed icon.
      swapped = sticker->SwapIcon(std::move(icon)) || swapped;
    }
  }
  return swapped;
}

float KRVStickerBehavior::CullDistanceSquared() const {
  const auto values = camera_->GetSpriteCameraValues();
  // World units per pixel at the sprite distance. The cull radius is twice the larger render
  // dimension in those units, squared so it can be compared with squared offsets without a root.
  // Example: 480 px at 2 units per pixel gives 2·480·2 = 1920, squared 3686400.
  const double unitsPerPixel = values.distance / (values.distance_factor * values.render_height_px);
  const float d =
      static_cast<float>(unitsPerPixel) *
      static_cast<float>(2 * std::max(camera_->render_width_px(), camera_->render_height_px()));
  return d * d;
}

Point2D KRVStickerBehavior::CalcOffset(const Point2D& position,
                                       const KRVStickerDrawStyle& style) const {
  const Point2D look = camera_->look_target();
  const auto& camera = camera_->GetCameraPosition();
  // Snapping only happens on an untilted camera. A flat sprite turns with the map, so its screen
  // angle is bearing minus rotation; an upright one faces the screen, so only its own rotation
  // counts.
  if (camera.viewing_angle_radians() == 0) {
    const double quarter = std::numbers::pi / 2;
    const double eps = static_cast<float>(1e-9);
    auto square = [&](double angle) {
      // Square means within eps of a multiple of a quarter turn. A rotation of π wraps to about 0
      // and counts; a value just under π/2 is caught by the second test.
      const double a = WrapAngle(angle, quarter);
      return a < eps || quarter - a < eps;
    };
    const bool aligned = style.flat() ? square(camera.bearing_radians() - style.rotation())
                                      : square(style.rotation());
    if (aligned) {
      // Upright on the screen's pixel grid: the sprite's edges fall on whole pixels.
      const Point2D p = camera_->AlignToPixelGrid(position);
      return p - look;
    }
  }
  // Wrapping x takes the short way round the world, so a sticker just across the antimeridian gets
  // a small offset rather than nearly a world width.
  return (position - look).wrapXToWorldBounds();
}

void KRVStickerBehavior::PlaceSticker(EntityRenderer* renderer, KRVStickerEntity& sticker,
                                      float cullSq) {
  const Point2D offset = CalcOffset(sticker.position(), *sticker.style());
  const float ox = static_cast<float>(offset.x), oy = static_cast<float>(offset.y);
  const reffed_ptr<KRVStickerEntity> counted(&sticker, krvcore::base::kTakeNewRef);
  // Renderer membership changes only when the culled flag flips, so a sticker is never added or
  // removed twice. A culled sticker returns before its transform is rebuilt.
  if (ox * ox + oy * oy <= cullSq) {
    if (sticker.culled()) renderer->BehaviorAddEntity(this, counted);
    sticker.set_culled(false);
  } else {
    if (!sticker.culled()) renderer->BehaviorRemoveEntity(this, counted);
    sticker.set_culled(true);
    return;
  }
  const auto values = camera_->GetSpriteCameraValues();
  const float e = values.eye_height;
  const double unitsPerPixel = values.distance / (values.distance_factor * values.render_height_px);
  // Scale and translation are both divided by eye height. An icon whose scale differs from the
  // render scale is scaled by their ratio: icon scale 2 on render scale 3 multiplies k by 1.5.
  float k = static_cast<float>(unitsPerPixel) * sticker.width() * (1 / e);
  const auto& style = *sticker.style();
  const float renderScale = camera_->render_scale();
  if (style.icon() && style.icon()->scale() != renderScale) {
    k *= static_cast<float>(renderScale / style.icon()->scale());
  }
  krvcore::math::Matrix4f m;
  m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = k;
  m.at(0, 3) = ox / e;
  m.at(1, 3) = oy / e;
  // Upright sprites are turned against the bearing and tilted with the camera; flat ones skip this
  // and take only their own rotation.
  if (!style.flat()) {
    m = m.RotatedZ(static_cast<float>(-values.bearing)).RotatedX(static_cast<float>(values.tilt));
  }
  m = m.RotatedZ(static_cast<float>(-style.rotation()));
  sticker.SetTransform(m);
}

void KRVStickerBehavior::Clear(EntityRenderer* renderer, StickerMap& touched) {
  for (const auto& [id, sticker] : all_) {
    // Stopping each animation ends its pop, and clearing touched keeps Commit from placing
    // stickers that are gone.
    sticker->set_animating(false);
    if (!sticker->culled()) renderer->BehaviorRemoveEntity(this, sticker);
  }
  all_.clear();
  popping_.clear();
  animatedImages_.clear();
  viewCaptures_.clear();
  touched.clear();
}

bool KRVStickerBehavior::ApplyUpdate(
    EntityRenderer* renderer, const KRVStickerOperation& op, double now, float cullSq,
    bool cameraChanged, StickerMap& touched,
    std::vector<reffed_ptr<krvcore::vector::CenterPopAnimation>>& pops) {
  double start = now;
  bool existed = false, changed = false, wasPopping = false;
  std::shared_ptr<platform::Image> previousCapture;
  std::shared_ptr<platform::View> previousView;
  // An existing sticker is always removed first. Its start time, popping state, frozen capture and
  // view carry over to the replacement, so a move keeps its pop and animation phase.
  if (auto found = all_.find(op.id); found != all_.end()) {
    const reffed_ptr<KRVStickerEntity> old = found->second;
    existed = true;
    if (!old->culled()) renderer->BehaviorRemoveEntity(this, old);
    wasPopping = old->animating();
    old->set_animating(false);
    start = old->startTime();
    previousCapture = old->capturedImage();
    previousView = old->style()->iconView();
    all_.erase(op.id);
    popping_.erase(op.id);
    animatedImages_.erase(op.id);
    viewCaptures_.erase(op.id);
    touched.erase(op.id);
    changed = true;
  }
  // A null style or an invalid coordinate makes the update a pure removal, reported as a change
  // only if a sticker existed.
  if (!op.style || !platform::LocationCoordinate2DIsValid(op.coordinate)) return changed;
  const auto& style = op.style;
  // A frozen capture is kept only for the same view, and only when that view does not track
  // changes.
  if (style->viewUpdating() || style->iconView() != previousView) previousCapture.reset();
  std::shared_ptr<platform::Image> icon = style->icon();
  const Point2D position =
      Point2D::MakeWithLatLong(op.coordinate.latitude, op.coordinate.longitude);

  reffed_ptr<krvcore::renderer::SpriteIcon> atlasIcon;
  if (!style->iconView()) {
    atlasIcon = SelectFrame(icon, now, start);
  } else {
    const int32_t waiting = --captureCounts_[op.id];
    const Point2D offset = CalcOffset(position, *style);
    const float ox = static_cast<float>(offset.x), oy = static_cast<float>(offset.y);
    std::shared_ptr<platform::Image> image;
    if (waiting != 0) {
      // A later update of this view waits in the queue: only the last one takes a capture.
      image = KRVOffscreenEntitiesHostView::blankSnapshot();
    } else if (ox * ox + oy * oy > cullSq && style->viewUpdating()) {
      // A view that tracks changes and lies beyond the cull distance gets a blank snapshot instead
      // of a new capture.
      image = KRVOffscreenEntitiesHostView::blankSnapshot();
    } else if (previousCapture) {
      // A frozen capture is reused instead of asking the host again, and it also serves as the
      // icon for animation tracking.
      atlasIcon = SelectFrame(previousCapture, now, start);
      icon = previousCapture;
    } else {
      image = host_->snapshotForEntityView(style->iconView());
      // A fresh snapshot becomes the frozen capture only when the host reports it ready and the
      // view does not track changes. Otherwise the sticker stays in viewCaptures_ and is queued
      // again next Commit.
      if (host_->isSnapshotReadyForEntityView(style->iconView()) && !style->viewUpdating()) {
        previousCapture = image;
      }
    }
    if (image) {
      atlasIcon = AllocateIconForRef(image, "style_icon_ref");
    } else if (!atlasIcon) {
      // With no snapshot, or a frozen capture that found no atlas space, the style's own icon is
      // tried.
      atlasIcon = SelectFrame(icon, now, start);
    }
  }
  if (!atlasIcon) return true;  // undrawn until its next update

  auto sticker = MakeReffed<KRVStickerEntity>(atlasIcon, style, position, start, previousCapture);
  // Without an installed ordering, InstallOrdering sets the key later.
  if (lastBearing_) {
    sticker->setScreenKey(KRVStickerScreenKey(position, keyOrigin_, *lastBearing_));
  }
  if (style->opacity() != 1.0f) {
    if (auto shader = sticker->ShaderState(krvcore::renderer::KRVVectorMap::kPassIDMarker)) {
      shader->set_alpha(style->opacity());
    }
  }
  all_[op.id] = sticker;
  if (icon && !icon->images().empty()) animatedImages_[op.id] = sticker;
  // Stickers still waiting for a frozen capture are queued again by each Commit.
  if (style->iconView() && !previousCapture) viewCaptures_[op.id] = sticker;
  // A pop starts for a new animated sticker, or continues one that was popping, but only within
  // the pop duration of the carried start. Moved 0.1 s after appearing, it pops on from the same
  // start; moved at 0.2 s, it does not.
  if ((wasPopping || (!existed && style->animated())) && now - start <= kKRVStickerPopDuration) {
    auto pop = MakeReffed<krvcore::vector::CenterPopAnimation>(sticker, kKRVMarkerPopAnimationID,
                                                               -1, 0, start);
    renderer->AddBehavior(pop);
    sticker->set_animating(true);
    popping_[op.id] = sticker;
    pops.push_back(pop);
  }
  // After a camera change Commit places every sticker, so touched is not needed.
  if (!cameraChanged) touched[op.id] = sticker;
  return true;
}

void KRVStickerBehavior::InstallOrdering(double bearing, const Point2D& origin) {
  lastBearing_ = bearing;
  // The origin is kept so ApplyUpdate keys new stickers against the same point.
  keyOrigin_ = origin;
  for (const auto& [id, sticker] : all_) {
    sticker->setScreenKey(KRVStickerScreenKey(sticker->position(), origin, bearing));
  }
  // Every key changed together, and the bin sorts all it holds again under them.
  if (bin_) bin_->SetOrdering(&KRVStickerDrawsBefore);
}

bool KRVStickerBehavior::Commit(EntityRenderer* renderer) {
  if (!camera_) return true;
  // Bind creates the tracker whenever it sets a camera, so it is present here.
  const bool cameraChanged = cameraTracker_->CheckAndUpdate();
  std::erase_if(popping_, [](const auto& entry) { return !entry.second->animating(); });
  const double now = renderer->time()->CurrentUpTime();
  StickerMap touched;
  bool result = false;
  // Without a camera change, frames advance here and only touched stickers are placed, starting
  // with those still popping. After a change, both happen below for every sticker.
  if (!cameraChanged) {
    touched = popping_;
    result = UpdateMultiFrameMarkers(now);
  }
  const float cullSq = CullDistanceSquared();
  std::vector<reffed_ptr<krvcore::vector::CenterPopAnimation>> pops;
  bool changed = false;
  {
    krvcore::base::MutexLock lock(&mutex_);
    for (const KRVStickerOperation& op : pending_) {
      switch (op.kind) {
        case KRVStickerOperation::kRefreshIcons:
          for (const auto& [id, sticker] : all_) {
            // A sticker with no style icon refreshes from its capture; the frame is chosen for
            // now.
            auto image =
                sticker->style()->icon() ? sticker->style()->icon() : sticker->capturedImage();
            if (!image) continue;
            if (auto icon = SelectFrame(image, now, sticker->startTime())) {
              sticker->SwapIcon(std::move(icon));
            }
          }
          break;
        case KRVStickerOperation::kClear:
          Clear(renderer, touched);
          // Pops collected before the clear belong to stickers that are now gone.
          pops.clear();
          changed = true;
          break;
        case KRVStickerOperation::kUpdate:
          // ApplyUpdate comes first so the || never skips it.
          changed = ApplyUpdate(renderer, op, now, cullSq, cameraChanged, touched, pops) || changed;
          break;
      }
    }
    pending_.clear();
    // Counts are rebuilt below from the requeued updates, one per sticker.
    captureCounts_.clear();
    // View stickers still being captured are updated again next frame from a fresh capture.
    std::set<const platform::View*> used;
    for (const auto& [id, sticker] : viewCaptures_) {
      pending_.push_back(
          {KRVStickerOperation::kUpdate, id, sticker->style(), sticker->position().coordinate()});
      ++captureCounts_[id];
      used.insert(sticker->style()->iconView().get());
    }
    // The host releases views not in used, such as those whose capture is now frozen.
    host_->removeUnusedEntityViews(kKRVOffscreenEntityTypeMarkerView, used);
  }

  if (cameraChanged) {
    const double bearing =
        WrapAngle(camera_->GetCameraPosition().bearing_radians(), 2 * std::numbers::pi);
    // The keys take x the short way round from their origin; once the camera has moved far
    // from it, stickers near the far side of the world would compare from the wrong copy.
    const Point2D target = camera_->look_target();
    const bool drifted = std::abs((target - keyOrigin_).wrapXToWorldBounds().x) > kKeyOriginDrift;
    // Keys are rebuilt when none exist, when the bearing wrapped to [0, 2π) differs, or when the
    // target has moved more than the drift limit in x from the origin.
    if (!lastBearing_ || *lastBearing_ != bearing || drifted) InstallOrdering(bearing, target);
  }
  if (cameraChanged || !touched.empty()) {
    for (const auto& [id, sticker] : cameraChanged ? all_ : touched) {
      PlaceSticker(renderer, *sticker, cullSq);
    }
    // Frames were skipped above on a camera change; here they advance only for stickers that
    // placement left unculled.
    if (cameraChanged) UpdateMultiFrameMarkers(now);
    // A new sticker starts at its pop's first scale.
    for (const auto& pop : pops) pop->Transform(renderer);
    return true;
  }
  // Without placement, reports whether any frame swapped or any operation changed a sticker.
  return result || changed;
}

std::string KRVStickerBehavior::StringValue() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

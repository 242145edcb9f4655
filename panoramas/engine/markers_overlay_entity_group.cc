/*
 * Keeps the panorama's marker sprites in step with queued marker changes and with the camera.
 * MarkersOverlayEntityGroup only enqueues operations (replace, remove, opacity) into its
 * MarkersOverlayBehavior. On the renderer's side, Commit applies that queue in order, keeps one
 * SpriteEntity per marker built from the style's icon in the user texture cache, and re-places
 * every sprite when the camera's change token reports a move. Sprites appear only after
 * AddEntitiesToRenderer has attached a renderer. Clearing the texture cache queues a rebuild, and
 * Cleanup takes the sprites out of the renderer and lets go of the camera.
 */
#include "panoramas/engine/markers_overlay_entity_group.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "base/engine_mutex.h"
#include "labels/texture_atlas_cache.h"
#include "panoramas/engine/kerbline_matrices.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/kerbline_angles.h"
#include "renderer/entity_renderer.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "vector/mutable_state.h"

namespace krvcore::kerbline {

// Named rather than anonymous: the behaviour below, which the header names, holds these.
namespace marker_ops {

// Operation.kind holds one of these; Apply ignores any other value and reports no change.
enum OperationKind : unsigned {
  kSwap = 0,
  kRemoveAll = 1,
  kRebuildAll = 2,
  kOpacity = 3,
};

// kSwap with a marker replaces whatever holds that marker's ID; kSwap with a null marker and an ID
// only removes; opacity is read only by kOpacity.
struct Operation {
  unsigned kind = kSwap;
  base::reffed_ptr<KerblineSceneMarker> marker;
  long long entityID = 0;
  float opacity = 0;
};

// Metres below the eye where markers stand.
constexpr float kGroundDepth = 3;

}  // namespace marker_ops

// Does the markers' work on the render side. The state mutex guards the maps, the opacity and
// the sprites; the operations mutex guards the queue. Whoever holds both took the state mutex
// first; the atlas callback takes only the operations mutex.
class MarkersOverlayBehavior : public krvcore::renderer::Behavior,
                               public krvcore::vector::TextureAtlasCache::Listener {
 public:
  // The tracker watches the camera's change token so Commit can tell whether the camera moved. The
  // behaviour registers with the user texture cache here and unregisters in its destructor.
  MarkersOverlayBehavior(const base::reffed_ptr<Camera>& camera,
                         const base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context)
      : tracker_(std::in_place, base::reffed_ptr<krvcore::vector::MutableState>(
                                    camera->changeToken(), base::kTakeNewRef)),
        camera_(camera),
        context_(context),
        textures_(context->user_texture_cache()) {
    textures_->AddListener(this);
  }

  // Callable from any thread; nothing takes effect until the next Commit applies the queue.
  void Enqueue(marker_ops::Operation operation) {
    base::MutexLock lock(&operations_mutex_);
    pending_.push_back(std::move(operation));
  }

  // If the marker pass's bin is not a PanoramaProxySortedRenderBin, draw_bin_ stays null and
  // sprites are added without the distance ordering.
  void Attach(krvcore::renderer::EntityRenderer* renderer) {
    base::MutexLock lock(&state_mutex_);
    renderer_ = renderer;
    draw_bin_ = dynamic_cast<krvcore::renderer::PanoramaProxySortedRenderBin*>(
        renderer->BinForPass(kPassMarkers));
  }

  // The camera check comes before the queue is applied, and every kept marker is re-placed
  // afterwards. Markers added in this Commit are already placed by Add. Returns true when the
  // camera moved or any operation changed something.
  bool Commit(krvcore::renderer::EntityRenderer*) override {
    bool changed = false;
    base::MutexLock state(&state_mutex_);
    // tracker_ is empty after Cleanup, which makes this false from then on.
    const bool cameraMoved = tracker_ && tracker_->CheckAndUpdate();
    {
      base::MutexLock operations(&operations_mutex_);
      for (const marker_ops::Operation& op : pending_) changed |= Apply(op);
      pending_.clear();
    }
    if (cameraMoved) {
      for (const auto& [id, marker] : markers_) UpdateTransform(*marker);
    }
    return cameraMoved || changed;
  }

  bool Cleanup(krvcore::renderer::EntityRenderer*) override {
    {
      base::MutexLock state(&state_mutex_);
      // drop is false, so the sprites leave the renderer but stay in sprites_, and markers_ is
      // kept.
      for (const auto& [id, marker] : markers_) Remove(*marker, false);
      camera_ = nullptr;
      tracker_.reset();
      draw_bin_ = nullptr;
    }
    return true;
  }

  std::string StringValue() const override { return "<MarkersOverlayBehavior>"; }

  // The cache may call this without the state mutex held. Enqueue takes only the operations mutex,
  // so the lock order holds, and the next Commit rebuilds the sprites from icons fetched afresh.
  void TextureAtlasCacheDidClear(krvcore::vector::TextureAtlasCache*) override {
    Enqueue({marker_ops::kRebuildAll, nullptr, 0, 0});
  }

  // Returns one entry per sprite whose marker is still known, in entity-ID order. The box is one
  // unit wide and height/width tall, shifted by the anchor: an 8 x 8 icon anchored at (0.5, 1)
  // gives x from -0.5 to 0.5 and y from 0 to 1.
  std::vector<MarkersOverlayEntityGroup::MarkerTransform> GetMarkerTransforms() {
    std::vector<MarkersOverlayEntityGroup::MarkerTransform> out;
    base::MutexLock state(&state_mutex_);
    for (const auto& [id, sprite] : sprites_) {
      auto it = markers_.find(id);
      if (it == markers_.end()) continue;
      const KRVKerblineMarkerDrawStyle& style = *it->second->style();
      const platform::Size size = style.icon()->size();
      const float aspect = static_cast<float>(size.height / size.width);
      const float ax = static_cast<float>(style.anchor().x);
      const float ay = static_cast<float>(style.anchor().y);
      out.emplace_back(it->second, sprite->Transform(),
                       BoundingBox{{-ax, (ay - 1) * aspect, 0}, {1 - ax, ay * aspect, 0}});
    }
    return out;
  }

  // Returns null when the ID has no sprite, for example when it is out of range or has not been
  // committed yet.
  base::reffed_ptr<krvcore::vector::SpriteEntity> SpriteFor(long long id) {
    base::MutexLock state(&state_mutex_);
    auto it = sprites_.find(id);
    return it == sprites_.end() ? nullptr : it->second;
  }

 protected:
  ~MarkersOverlayBehavior() override { textures_->RemoveListener(this); }

 private:
  // One queued operation, under both mutexes; true when something changed.
  bool Apply(const marker_ops::Operation& op) {
    switch (op.kind) {
      case marker_ops::kSwap: {
        bool changed = false;
        // An ID of 0 skips this removal. UpdateMarker passes the marker's own ID, so a new marker
        // replaces the earlier one with the same ID.
        if (op.entityID != 0) {
          auto it = markers_.find(op.entityID);
          if (it != markers_.end()) {
            Remove(*it->second, true);
            markers_.erase(it);
          }
        }
        // A pure removal reports a change even when the ID was unknown.
        if (op.marker == nullptr) return true;
        // After the removal above, this fails only for a marker with ID 0 that is already present,
        // and that marker is then left as it was.
        if (markers_.emplace(op.marker->entityID(), op.marker).second) {
          Add(*op.marker);
          changed = true;
        }
        return changed;
      }
      case marker_ops::kRemoveAll:
        for (const auto& [id, marker] : markers_) Remove(*marker, true);
        markers_.clear();
        return true;
      // Remove with drop erases the sprite, so Add's duplicate check lets it build a new sprite
      // from the cache.
      case marker_ops::kRebuildAll:
        for (const auto& [id, marker] : markers_) {
          Remove(*marker, true);
          Add(*marker);
        }
        return true;
      case marker_ops::kOpacity:
        // The value is stored so that sprites made later also start at this opacity.
        opacity_ = op.opacity;
        for (const auto& [id, marker] : markers_) UpdateAlpha(*marker);
        return true;
      default:
        return false;
    }
  }

  // Adds nothing before Attach, for an ID that already has a sprite, for a style without an icon,
  // or when the cache returns no icon. markers_ keeps the marker in each of these cases.
  void Add(const KerblineSceneMarker& marker) {
    if (renderer_ == nullptr || sprites_.count(marker.entityID()) != 0) return;
    const KRVKerblineMarkerDrawStyle& style = *marker.style();
    if (style.icon() == nullptr) return;
    base::reffed_ptr<krvcore::vector::UserTextureCache::UserIcon> icon =
        textures_->IconForRef(style.icon(), MarkersOverlayEntityGroup::kSpriteName);
    if (icon == nullptr) return;
    const float w = static_cast<float>(icon->width());
    const float h = static_cast<float>(icon->height());
    // The offset is in icon pixels. Anchor (0.5, 0.5) gives no offset, and anchor (0.5, 1) on an
    // 8-pixel-tall icon gives (0, -4).
    const math::Vector2f offset = {static_cast<float>((style.anchor().x - 0.5) * w),
                                   static_cast<float>(-(style.anchor().y - 0.5) * h)};
    auto sprite = base::MakeReffed<krvcore::vector::SpriteEntity>(
        icon, offset, true, kPassMarkers, MarkersOverlayEntityGroup::kSpriteName);
    sprites_[marker.entityID()] = sprite;
    const base::reffed_ptr<krvcore::renderer::Entity> entity = sprite;
    if (draw_bin_ != nullptr) {
      // Farthest first, so nearer markers draw over farther ones.
      draw_bin_->AnnotateEntityWithProxy(entity, {-marker.distance(), marker.heading(), entity});
    }
    renderer_->BehaviorAddEntity(this, entity);
    // Opacity and placement are set at once, so a new sprite needs no camera move to appear.
    UpdateAlpha(marker);
    UpdateTransform(marker);
  }

  // When drop is false, the sprite is taken out of the renderer only and stays in sprites_.
  void Remove(const KerblineSceneMarker& marker, bool drop) {
    auto it = sprites_.find(marker.entityID());
    if (it == sprites_.end()) return;
    if (renderer_ != nullptr) renderer_->BehaviorRemoveEntity(this, it->second);
    if (drop) sprites_.erase(it);
  }

  void UpdateAlpha(const KerblineSceneMarker& marker) {
    auto it = sprites_.find(marker.entityID());
    if (it == sprites_.end()) return;
    if (auto shader = it->second->ShaderState(kPassMarkers)) shader->set_alpha(opacity_);
  }

  // Does nothing for a marker without a sprite, or after Cleanup has cleared the camera.
  void UpdateTransform(const KerblineSceneMarker& marker) {
    auto it = sprites_.find(marker.entityID());
    if (it == sprites_.end() || camera_ == nullptr) return;
    const CameraPosition& position = camera_->GetPosition();
    const float yaw = position.yaw();
    const float pitch = position.pitch();
    const float fov = camera_->field_of_view();
    const float height = camera_->render_height_pt();
    const float d = static_cast<float>(marker.distance());
    const float s = MarkersOverlayEntityGroup::ScaleForDistance(marker.distance());
    const float iconWidth = static_cast<float>(marker.style()->icon()->size().width);
    // At depth 1, one unit of render height spans 2 tan(fov/2) / height. So k is the icon's width
    // at depth 1 times the distance scale: fov pi/2, height 128 and an icon 8 wide give 8 x 2 x 1
    // / 128 = 0.125 before s.
    const float k = iconWidth * 2 * std::tan(fov / 2) / height * s;
    const float h = marker.heading();
    // This is the marker's point on the ground, kGroundDepth below the eye, at its heading and
    // distance: heading 0 points along +z, and pi/2 along -x.
    const math::Vector3f ground = {-d * std::sin(h), -marker_ops::kGroundDepth, d * std::cos(h)};
    const math::Vector3f view = {-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                 std::cos(yaw) * std::cos(pitch)};
    // Scaling the ground point by 1/c moves it along its own ray to depth 1 along the view
    // direction, the depth k was sized for.
    const float c = ground.Dot(view);
    // A ground point not in front of the eye puts the sprite at the eye, where the near plane
    // clips it away.
    const float t = c != 0 ? std::max(1 / c, 0.0f) : 0.0f;
    // The sprite is turned with the camera's yaw and pitch, then scaled by k.
    it->second->SetTransform(Translation(ground * t) * RotationY(kKerblinePi - yaw) *
                             RotationX(pitch) * UniformScale(k));
  }

  std::optional<krvcore::vector::MutableStateTracker> tracker_;
  base::KRVx_Mutex state_mutex_;
  base::KRVx_Mutex operations_mutex_;
  std::vector<marker_ops::Operation> pending_;
  base::reffed_ptr<Camera> camera_;
  base::reffed_ptr<krvcore::vector::TextureAtlasesContext> context_;
  base::reffed_ptr<krvcore::vector::UserTextureCache> textures_;
  krvcore::renderer::EntityRenderer* renderer_ = nullptr;
  std::map<long long, base::reffed_ptr<KerblineSceneMarker>> markers_;
  std::map<long long, base::reffed_ptr<krvcore::vector::SpriteEntity>> sprites_;
  float opacity_ = 1.0f;
  krvcore::renderer::PanoramaProxySortedRenderBin* draw_bin_ = nullptr;
};

MarkersOverlayEntityGroup::MarkersOverlayEntityGroup(
    const base::reffed_ptr<Camera>& camera,
    const base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context)
    : behavior_(base::MakeReffed<MarkersOverlayBehavior>(camera, context)) {}

MarkersOverlayEntityGroup::~MarkersOverlayEntityGroup() = default;

// A null marker is ignored; otherwise the marker replaces the one already holding its ID on the
// next Commit.
void MarkersOverlayEntityGroup::UpdateMarker(const base::reffed_ptr<KerblineSceneMarker>& marker) {
  if (marker == nullptr) return;
  behavior_->Enqueue({marker_ops::kSwap, marker, marker->entityID(), 0});
}

// Only queues a removal; an ID without a marker changes nothing when committed.
void MarkersOverlayEntityGroup::RemoveMarker(long long entityID) {
  behavior_->Enqueue({marker_ops::kSwap, nullptr, entityID, 0});
}

void MarkersOverlayEntityGroup::SetAlpha(float alpha) {
  behavior_->Enqueue({marker_ops::kOpacity, nullptr, 0, alpha});
}

// Attach runs before AddBehavior so that the first Commit already has the renderer and the marker
// bin; attached_ records that the behaviour was added.
void MarkersOverlayEntityGroup::AddEntitiesToRenderer(
    krvcore::renderer::EntityRenderer* renderer) {
  OverlayEntityGroup::AddEntitiesToRenderer(renderer);
  behavior_->Attach(renderer);
  renderer->AddBehavior(behavior_);
  attached_ = true;
}

void MarkersOverlayEntityGroup::RemoveEntitiesFromRenderer(
    krvcore::renderer::EntityRenderer* renderer) {
  // The behaviour is removed only if this group added it.
  if (attached_) renderer->RemoveBehavior(behavior_);
  OverlayEntityGroup::RemoveEntitiesFromRenderer(renderer);
}

std::vector<MarkersOverlayEntityGroup::MarkerTransform>
MarkersOverlayEntityGroup::GetMarkerTransforms() const {
  return behavior_->GetMarkerTransforms();
}

base::reffed_ptr<krvcore::vector::SpriteEntity> MarkersOverlayEntityGroup::SpriteForMarker(
    long long entityID) const {
  return behavior_->SpriteFor(entityID);
}

krvcore::renderer::Behavior* MarkersOverlayEntityGroup::behavior() const {
  return behavior_.get();
}

// Returns full size up to 19 m, then 20 / (d + 1): 0.5 at 39 m and about 0.0995 at 200 m.
float MarkersOverlayEntityGroup::ScaleForDistance(double distance) {
  return static_cast<float>(std::min(1.0, 20 / (distance + 1)));
}

}  // namespace krvcore::kerbline

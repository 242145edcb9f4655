#include "overlays/bubble_entity_provider.h"

#include <cmath>
#include <optional>

#include "base/class_name.h"
#include "base/engine_mutex.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "labels/user_texture_cache.h"
#include "mapview/vector_map_view.h"
#include "mapview/vector_map_view_accessibility.h"
#include "overlays/marker.h"
#include "overlays/overlay.h"
#include "platform/location/location_coordinate.h"
#include "renderer/entity_renderer.h"
#include "renderer/vector_map_passes.h"
#include "vector/mutable_state.h"
#include "vector/sprite_entity.h"

using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::renderer::EntityRenderer;

// Draws the info window: captures the window's view through the off-screen host, puts the
// capture in the user-image atlas and stands it up as one sprite above the marker. The main thread
// changes what is drawn under the mutex and marks it dirty; the commit step rebuilds the sprite.
class KRVBubbleBehavior : public krvcore::renderer::Behavior,
                          public krvcore::vector::TextureAtlasCache::Listener {
 public:
  explicit KRVBubbleBehavior(std::shared_ptr<KRVOffscreenEntitiesHostView> host)
      : Behavior(kKRVBubbleBehaviorID, 0, 0), host_(std::move(host)) {}

  void Bind(reffed_ptr<krvcore::vector::Camera> camera,
            reffed_ptr<krvcore::vector::UserTextureCache> images) {
    if (images_) images_->RemoveListener(this);
    camera_ = std::move(camera);
    tracker_.reset();
    if (camera_) {
      tracker_.emplace(camera_->camera_token());
      tracker_->set_last_token(camera_->camera_token()->get_state_token() - 1);
    }
    images_ = std::move(images);
    if (images_) images_->AddListener(this);
    krvcore::base::MutexLock lock(&mutex_);
    // A new renderer starts without the sprite.
    sprite_ = nullptr;
    dirty_ = true;
  }

  // Shows (view, style, position) or, with no view, nothing.
  void Show(const std::shared_ptr<platform::View>& view, KRVStickerDrawStyle::Ptr style,
            Point2D position) {
    krvcore::base::MutexLock lock(&mutex_);
    dirty_ = true;
    if (view_ && view_ != view) host_->removeEntityView(view_, kKRVOffscreenEntityTypeInfoWindow);
    if (!view) {
      if (view_) host_->removeEntityView(view_, kKRVOffscreenEntityTypeInfoWindow);
      view_ = nullptr;
      style_ = nullptr;
      frozen_ = nullptr;
      return;
    }
    if ((style && style->bubbleUpdating()) || view != view_) {
      frozen_ = nullptr;
      host_->addEntityView(view, kKRVOffscreenEntityTypeInfoWindow);
    }
    view_ = view;
    style_ = std::move(style);
    position_ = position;
  }

  bool Commit(EntityRenderer* renderer) override {
    if (!camera_) return false;
    const bool changed = tracker_->CheckAndUpdate();
    krvcore::base::MutexLock lock(&mutex_);
    bool redraw = false;
    if (dirty_) {
      redraw = true;
      if (sprite_) renderer->BehaviorRemoveEntity(this, sprite_);
      sprite_ = nullptr;
      std::shared_ptr<platform::Image> image;
      double scale = 1;
      bool ready = true;
      if (frozen_) {
        image = frozen_;
        scale = frozen_->scale();
      } else if (view_) {
        image = host_->snapshotForEntityView(view_);
        scale = host_->snapshotScale();
        ready = host_->isSnapshotReadyForEntityView(view_);
        if (ready && !(style_ && style_->bubbleUpdating())) {
          frozen_ = image;
          host_->removeEntityView(view_, kKRVOffscreenEntityTypeInfoWindow);
        }
      }
      if (image && images_) {
        auto icon = images_->IconForRef(image, KRVObjectDescription("Bubble", image.get()));
        if (icon) {
          // The anchor is half the height, in whole pixels, below the centre: the extra row of
          // an odd-height window lies below the anchor.
          const float half = static_cast<float>(icon->height() / 2);
          sprite_ = krvcore::base::MakeReffed<krvcore::vector::SpriteEntity>(
              icon, krvcore::math::Vector2f{0, -half}, true,
              krvcore::renderer::KRVVectorMap::kPassIDBubbles, "BubbleSprite");
          spriteScale_ = static_cast<float>(scale);
          renderer->BehaviorAddEntity(this, sprite_);
        } else if (!reportedFailure_) {
          // Reported once; the window stays dirty so that every later frame tries again.
          KRV_REPORT_ERROR_INTERNAL("Failed to allocate texture space for the info window");
          reportedFailure_ = true;
          ++failedCaptures_;
          ready = false;
        } else {
          ++failedCaptures_;
          ready = false;
        }
      }
      if (sprite_) reportedFailure_ = false;
      // A capture not yet taken, or not placed, is tried again at the next frame; a window that
      // tracks its changes is captured anew at every frame, since nothing tells us when the
      // application repaints it.
      dirty_ = !ready || (style_ && style_->bubbleUpdating());
    }
    // Under a marker whose view tracks its changes the window is placed at every frame as well:
    // what places it (the window view's layer transform among others) may change without a
    // hand-over.
    const bool viewUpdating = style_ && style_->viewUpdating();
    if (sprite_ && (changed || redraw || viewUpdating)) Place();
    return redraw || (sprite_ && (changed || viewUpdating));
  }

  bool Initialize(EntityRenderer* /*renderer*/) override { return false; }
  std::string StringValue() const override {
    return krvcore::utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
  }
  void TextureAtlasCacheDidClear(krvcore::vector::TextureAtlasCache*) override {
    krvcore::base::MutexLock lock(&mutex_);
    dirty_ = true;
  }

  bool hasSprite() {
    krvcore::base::MutexLock lock(&mutex_);
    return sprite_ != nullptr;
  }
  int failedCaptures() {
    krvcore::base::MutexLock lock(&mutex_);
    return failedCaptures_;
  }
  std::optional<krvcore::math::Matrix4f> spriteTransform() {
    krvcore::base::MutexLock lock(&mutex_);
    if (!sprite_) return std::nullopt;
    return sprite_->Transform();
  }

 protected:
  ~KRVBubbleBehavior() override {
    if (images_) images_->RemoveListener(this);
  }

 private:
  // Stands the sprite on the ground point under the bubble anchor, facing the viewer and scaled
  // by that point's own depth, so that the window keeps its captured pixel size wherever it is on
  // a tilted map. Collapsed to a point when the anchor's screen point is above the horizon.
  void Place() {
    platform::Point anchor = style_->bubbleAnchor();
    if (view_) {
      // A window view moved by its layer transform moves its bubble with it; the shift is in the
      // capture's pixels and the anchor in units of the marker's icon.
      const platform::Size inset = style_->insetSize();
      const platform::Point shift =
          KRVOffscreenEntitiesHostView::shiftTransformForView(view_.get(), spriteScale_);
      if (inset.width != 0) anchor.x += shift.x / (inset.width * spriteScale_);
      if (inset.height != 0) anchor.y += shift.y / (inset.height * spriteScale_);
    }
    const krvcore::math::Vector2f p = style_->projectAnchor(anchor, position_, camera_);
    bool valid = false;
    const Point2D ground = camera_->GetGroundPlaneCoordinatesPx(p, &valid);
    if (!valid) {
      krvcore::math::Matrix4f collapse;
      for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) collapse.at(row, column) = 0;
      }
      // Homogeneous w stays 1: every corner lands on one finite point and the quad draws nothing.
      collapse.at(3, 3) = 1;
      sprite_->SetTransform(collapse);
      return;
    }
    // The sprite transform sizes the quad for the camera's target distance; the ground point's
    // own depth corrects that to its place on the screen.
    const float depth = camera_->GetSceneDepth(ground, false);
    const float scale = camera_->render_scale() / spriteScale_ * (depth / camera_->eye_distance());
    sprite_->SetTransform(sprite_->TransformForLocation(ground, scale, 0, *camera_));
  }

  std::shared_ptr<KRVOffscreenEntitiesHostView> host_;
  reffed_ptr<krvcore::vector::Camera> camera_;
  reffed_ptr<krvcore::vector::UserTextureCache> images_;
  std::optional<krvcore::vector::MutableStateTracker> tracker_;
  krvcore::base::KRVx_Mutex mutex_;
  bool dirty_ = false;
  std::shared_ptr<platform::View> view_;
  std::shared_ptr<platform::Image> frozen_;
  KRVStickerDrawStyle::Ptr style_;
  Point2D position_;
  reffed_ptr<krvcore::vector::SpriteEntity> sprite_;
  float spriteScale_ = 1;
  bool reportedFailure_ = false;
  int failedCaptures_ = 0;
};

std::shared_ptr<KRVBubbleEntityProvider> KRVBubbleEntityProvider::create(
    std::shared_ptr<KRVOffscreenEntitiesHostView> host) {
  return std::make_shared<KRVBubbleEntityProvider>(std::move(host));
}

KRVBubbleEntityProvider::KRVBubbleEntityProvider(
    std::shared_ptr<KRVOffscreenEntitiesHostView> host)
    : behavior_(krvcore::base::MakeReffed<KRVBubbleBehavior>(std::move(host))) {}

KRVBubbleEntityProvider::~KRVBubbleEntityProvider() = default;

std::shared_ptr<KRVBubbleEntityProvider> KRVBubbleEntityProvider::self() {
  return std::static_pointer_cast<KRVBubbleEntityProvider>(
      std::static_pointer_cast<KRVEntityAccessibleUIItem>(shared_from_this()));
}

void KRVBubbleEntityProvider::setBubbleView(const std::shared_ptr<platform::View>& view,
                                            KRVStickerDrawStyle::Ptr style,
                                            KRVCoordinate position,
                                            const std::optional<std::string>& accessibilityLabel,
                                            const std::optional<std::string>& accessibilityValue) {
  const bool hadStyle = style_ != nullptr;
  view_ = view;
  label_ = accessibilityLabel;
  value_ = accessibilityValue;
  if (view && style && platform::LocationCoordinate2DIsValid(position)) {
    style_ = style;
    position_ = Point2D::MakeWithCoordinate(position);
    behavior_->Show(view, std::move(style), position_);
    if (!hadStyle && uiHandler_) {
      uiHandler_->addTappableUIItem(self());
      uiHandler_->addAccessibleUIItem(self());
    }
    return;
  }
  style_ = nullptr;
  position_ = {};
  behavior_->Show(nullptr, nullptr, {});
  if (hadStyle && uiHandler_) {
    uiHandler_->removeTappableUIItem(self());
    uiHandler_->removeAccessibleUIItem(self());
  }
}

void KRVBubbleEntityProvider::clearBubble() {
  setBubbleView(nullptr, nullptr, platform::kLocationCoordinate2DInvalid, std::nullopt,
                std::nullopt);
}

platform::Rect KRVBubbleEntityProvider::frameForCamera(const krvcore::vector::Camera& camera) const {
  if (!style_ || !view_) return {};
  reffed_ptr<krvcore::vector::Camera> counted(const_cast<krvcore::vector::Camera*>(&camera),
                                              krvcore::base::kTakeNewRef);
  const krvcore::math::Vector2f p = style_->projectAnchor(style_->bubbleAnchor(), position_, counted);
  const double scale = camera.render_scale();
  const double x = p.x / scale, y = p.y / scale;
  const platform::Size size = view_->bounds().size;
  return platform::Rect(x - size.width / 2, y - size.height, size.width, size.height);
}

bool KRVBubbleEntityProvider::isHitByTapAt(platform::Point point,
                                           const krvcore::vector::Camera& camera) const {
  if (!style_) return false;
  const platform::Rect frame = frameForCamera(camera);
  const double half = kKRVStickerTapPadding / 2;
  const platform::Rect box(point.x - half, point.y - half, kKRVStickerTapPadding,
                           kKRVStickerTapPadding);
  return frame.origin.x < box.origin.x + box.size.width &&
         box.origin.x < frame.origin.x + frame.size.width &&
         frame.origin.y < box.origin.y + box.size.height &&
         box.origin.y < frame.origin.y + frame.size.height;
}

bool KRVBubbleEntityProvider::isHitByTap(const krvcore::model::WrappedFrustum2D& /*area*/,
                                         const platform::Point& coords,
                                         const krvcore::vector::Camera& camera) const {
  return isHitByTapAt(coords, camera);
}

void KRVBubbleEntityProvider::wasTapped() {
  if (auto delegate = delegate_.lock()) delegate->didTapBubble();
}

std::string KRVBubbleEntityProvider::accessibilityIdentifier() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("bubble_%p", static_cast<const void*>(this));
}

platform::Rect KRVBubbleEntityProvider::accessibilityFrame() const {
  auto container =
      std::dynamic_pointer_cast<KRVVectorMapViewAccessibility>(accessibilityContainer());
  const auto map = container ? container->vectorMapView() : nullptr;
  if (!map) return {};
  return KRVAccessibilityFrameOnMap(
      *map, *map, [this](const krvcore::vector::Camera& camera) { return frameForCamera(camera); });
}

bool KRVBubbleEntityProvider::hasSprite() const { return behavior_->hasSprite(); }
int KRVBubbleEntityProvider::failedCaptures() const { return behavior_->failedCaptures(); }
std::optional<krvcore::math::Matrix4f> KRVBubbleEntityProvider::spriteTransform() const {
  return behavior_->spriteTransform();
}

void KRVBubbleEntityProvider::didCreateRenderer(
    EntityRenderer& renderer, const KRVEntityProviderResources& resources,
    reffed_ptr<krvcore::vector::Camera> camera) {
  reffed_ptr<krvcore::vector::UserTextureCache> images;
  if (resources.textureAtlasesContext()) {
    images = resources.textureAtlasesContext()->user_texture_cache();
  }
  behavior_->Bind(std::move(camera), std::move(images));
  renderer.AddBehavior(behavior_);
}

void KRVBubbleEntityProvider::willDestroyRenderer(EntityRenderer& renderer) {
  renderer.RemoveBehavior(behavior_);
  behavior_->Bind(nullptr, nullptr);
}

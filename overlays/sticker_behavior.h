#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/user_texture_cache.h"
#include "model/coordinate.h"
#include "overlays/offscreen_entities_host_view.h"
#include "overlays/sticker_draw_style.h"
#include "overlays/sticker_entity.h"
#include "renderer/behavior.h"
#include "renderer/sorted_render_bin.h"
#include "vector/camera.h"
#include "vector/center_pop_animation.h"
#include "vector/mutable_state.h"

inline constexpr const char kKRVStickerBehaviorID[] = "StickerBehavior";
inline constexpr const char kKRVMarkerPopAnimationID[] = "MarkerPopAnimation";
// Seconds of a sticker's pop at the platform's normal animation speed.
inline constexpr double kKRVStickerPopDuration = 0.15;

// One queued change of the stickers.
struct KRVStickerOperation {
  enum Kind : uint32_t { kUpdate = 0, kClear = 1, kRefreshIcons = 2 };
  Kind kind = kUpdate;
  uint64_t id = 0;
  // Null (or an invalid coordinate) removes the sticker.
  KRVStickerDrawStyle::Ptr style;
  KRVCoordinate coordinate{};
};

// Draws the markers of one map: applies the queued sticker operations once per frame in its
// commit step, builds one sprite entity per marker with its icon in the map's user-image atlases
// (view markers from the off-screen host's captures), places each sprite from the camera, pops
// new ones in, cycles animated images, and keeps stickers far off screen out of the renderer.
// Stickers outlive renderers: a new renderer gets them back in Initialize.
//
// Operations may be queued from the main thread at any time; the mutex guards the queue and the
// capture counts. The host is called with the mutex held, always on the main thread, and never
// calls back.
class KRVStickerBehavior : public krvcore::renderer::Behavior,
                           public krvcore::vector::TextureAtlasCache::Listener {
 public:
  explicit KRVStickerBehavior(std::shared_ptr<KRVOffscreenEntitiesHostView> host);

  // Binds to a renderer's camera, marker bin and user-image cache, or unbinds (all null).
  void Bind(krvcore::base::reffed_ptr<krvcore::vector::Camera> camera,
            krvcore::renderer::SortedRenderBin* bin,
            krvcore::base::reffed_ptr<krvcore::vector::UserTextureCache> images);
  void Unbind() { Bind(nullptr, nullptr, nullptr); }

  void PushOp(const KRVStickerOperation& op);

  bool Initialize(krvcore::renderer::EntityRenderer* renderer) override;
  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;
  void TextureAtlasCacheDidClear(krvcore::vector::TextureAtlasCache* cache) override;

  bool hasAnimatingStickers() const { return !popping_.empty(); }
  // For tests: the sticker of an id, and the marker bin.
  krvcore::base::reffed_ptr<KRVStickerEntity> stickerForID(uint64_t id) const;
  size_t stickerCount() const { return all_.size(); }
  krvcore::renderer::SortedRenderBin* markerBin() const { return bin_; }

 protected:
  ~KRVStickerBehavior() override;

 private:
  using StickerMap = std::map<uint64_t, krvcore::base::reffed_ptr<KRVStickerEntity>>;

  // The atlas icon of an image's frame at `now` for a sticker that appeared at `start`.
  krvcore::base::reffed_ptr<krvcore::renderer::SpriteIcon> SelectFrame(
      const std::shared_ptr<platform::Image>& image, double now, double start);
  krvcore::base::reffed_ptr<krvcore::renderer::SpriteIcon> AllocateIconForRef(
      const std::shared_ptr<const platform::Image>& image, const std::string& name);
  bool UpdateMultiFrameMarkers(double now);
  float CullDistanceSquared() const;
  // The sticker's offset from the camera's look-at point in world units.
  krvcore::model::Point2D CalcOffset(const krvcore::model::Point2D& position,
                                     const KRVStickerDrawStyle& style) const;
  void PlaceSticker(krvcore::renderer::EntityRenderer* renderer, KRVStickerEntity& sticker,
                    float cullSq);
  // Applies one update; a new pop animation goes to `pops`.
  bool ApplyUpdate(
      krvcore::renderer::EntityRenderer* renderer, const KRVStickerOperation& op, double now,
      float cullSq, bool cameraChanged, StickerMap& touched,
      std::vector<krvcore::base::reffed_ptr<krvcore::vector::CenterPopAnimation>>& pops);
  void Clear(krvcore::renderer::EntityRenderer* renderer, StickerMap& touched);
  // Gives every sticker its key for the bearing, measured from the origin, and sorts the bin
  // again.
  void InstallOrdering(double bearing, const krvcore::model::Point2D& origin);

  std::shared_ptr<KRVOffscreenEntitiesHostView> host_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  std::optional<krvcore::vector::MutableStateTracker> cameraTracker_;
  std::optional<double> lastBearing_;
  // The point the screen-height keys are measured from: the camera's target when they were
  // last computed.
  krvcore::model::Point2D keyOrigin_;
  krvcore::renderer::SortedRenderBin* bin_ = nullptr;
  krvcore::base::reffed_ptr<krvcore::vector::UserTextureCache> images_;

  krvcore::base::KRVx_Mutex mutex_;
  std::vector<KRVStickerOperation> pending_;
  std::map<uint64_t, int32_t> captureCounts_;

  StickerMap popping_;
  StickerMap animatedImages_;
  StickerMap viewCaptures_;
  StickerMap all_;
};

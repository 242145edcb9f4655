#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/entity_provider.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "renderer/block_based_behavior.h"

// Users of a hosted view, as bits of its container's type.
inline constexpr uint64_t kKRVOffscreenEntityTypeInfoWindow = 1;
inline constexpr uint64_t kKRVOffscreenEntityTypeMarkerView = 2;

inline constexpr const char kKRVOffscreenHostViewBehaviorID[] = "OffscreenHostViewBehavior";
// Above the sticker and bubble behaviours, which cut their views out of this frame's capture.
inline constexpr int32_t kKRVOffscreenHostViewBehaviorPriority = 1;

// The container of one hosted view: clips to its bounds and leaves its subview's size alone. Its
// type is the set of users of the view (0: nobody).
class KRVOffscreenEntityView : public platform::View {
 public:
  static std::shared_ptr<KRVOffscreenEntityView> create();

  uint64_t type() const { return type_; }
  void setType(uint64_t type) { type_ = type; }
  // Tells the host that the hosted view leaves.
  void willRemoveSubview(platform::View& subview) override;

 private:
  uint64_t type_ = 0;
};

// Turns application views (marker icon views, the info window) into images once per frame. The
// host sits outside the visible part of the map view and holds each view in a container; every
// frame it renders its whole tree into one image, out of which the providers cut their views'
// rectangles. Views that no provider asked for since the last frame are parked outside the
// captured area, so a frozen marker view costs nothing. Main thread only; the providers call it
// from their commit steps, which run on the main thread.
class KRVOffscreenEntitiesHostView : public platform::View, public KRVEntityProvider {
 public:
  static std::shared_ptr<KRVOffscreenEntitiesHostView> create();

  // Hosts the view for a user (or adds the user); the view becomes active. Null is ignored.
  void addEntityView(const std::shared_ptr<platform::View>& view, uint64_t type);
  // Withdraws a user; with none left the view leaves its container.
  void removeEntityView(const std::shared_ptr<platform::View>& view, uint64_t type);
  // Withdraws the user from every hosted view not in `usedViews`.
  void removeUnusedEntityViews(uint64_t type, const std::set<const platform::View*>& usedViews);
  // A hosted view leaves its container.
  void willRemoveEntityView(platform::View& view);
  // The view's rectangle of the last frame's capture (which activates it for the next frame);
  // the blank image when there is none.
  std::shared_ptr<platform::Image> snapshotForEntityView(const std::shared_ptr<platform::View>& view);
  // Whether the last frame's capture shows the view.
  bool isSnapshotReadyForEntityView(const std::shared_ptr<platform::View>& view) const;
  double snapshotScale() const;
  // Renders the frame's capture; called by the behaviour once per frame.
  void newFrame();
  // Sizes the containers of active views to their views; answers the sum of their widths plus 2
  // each and their largest height.
  platform::Size prepareContainers();
  // Packs the active containers in rows and parks the others.
  void layoutSubviews() override;
  void didMoveToSuperview() override;

  static platform::Rect outsideSnapshotArea();
  // A transparent 1 x 1 point image at the screen's scale, the same for the whole process.
  static std::shared_ptr<platform::Image> blankSnapshot();
  static platform::Rect frameForEntityView(const platform::View* view);
  // The shift, in pixels, that the view's layer transform adds to its anchor point.
  static platform::Point shiftTransformForView(const platform::View* view, double scale);

  // KRVEntityProvider.
  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;

  // For tests: what the host holds.
  bool isHosting(const platform::View* view) const { return hosted_.count(view) != 0; }
  std::shared_ptr<KRVOffscreenEntityView> containerForView(const platform::View* view) const;
  size_t unusedContainerCount() const { return unusedContainers_.size(); }
  const std::shared_ptr<platform::Image>& frameSnapshot() const { return frameSnapshot_; }
  const krvcore::base::reffed_ptr<krvcore::renderer::ios::BlockBasedBehavior>& behavior() const {
    return behavior_;
  }

  // Private to create().
  KRVOffscreenEntitiesHostView() = default;

 private:
  struct Hosted {
    std::shared_ptr<platform::View> view;
    std::shared_ptr<KRVOffscreenEntityView> container;
  };

  krvcore::base::reffed_ptr<krvcore::renderer::ios::BlockBasedBehavior> behavior_;
  // Ordered by identity.
  std::map<const platform::View*, Hosted> hosted_;
  std::set<const platform::View*> active_;
  std::shared_ptr<platform::Image> frameSnapshot_;
  std::vector<std::shared_ptr<KRVOffscreenEntityView>> unusedContainers_;
};

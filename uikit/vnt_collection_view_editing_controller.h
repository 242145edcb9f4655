#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/affine_transform.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/collection_view_layout_attributes.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/index_path.h"
#include "uikit/vnt_collection_view.h"
#include "uikit/vnt_collection_view_model_delegate.h"

namespace platform {
class DisplayLink;
class Image;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class View;
}  // namespace platform

class ZOVContentViewObject;

// The direct manipulation of one kit collection view: editing mode (multiple selection, the
// model told before and after, every item inlaid), dragging items to new places with a long
// press (a floating snapshot follows the finger vertically, the model moves the item as the
// finger passes others and the list scrolls by itself near its top and bottom edges), and
// swiping an item, or outside editing a whole section, away with a swinging, fading snapshot
// that springs back when the swipe falls short.
//
// It owns a long-press and a pan recogniser on the collection view and a snapshot view while a
// drag or swipe runs; the kit flow layout hides the element the snapshot stands for. The
// collection view and the model are held weakly; the model's optional answers and
// notifications are its delegate's (no answer means allowed, and move rather than exchange).
// Ending editing does not end a drag or a swipe. Main thread only.
class KRVx_VNTCollectionViewEditingController
    : public KRVx_VNTCollectionViewEditingControlling,
      public platform::GestureRecognizerDelegate,
      public std::enable_shared_from_this<KRVx_VNTCollectionViewEditingController> {
 public:
  using IndexPath = platform::IndexPath;

  // Within this distance of the top or bottom of the visible bounds a drag scrolls the list.
  static constexpr double kAutoscrollMargin = 60;
  // Points per display-link tick, each step animated over its duration.
  static constexpr double kAutoscrollStep = 10;
  static constexpr double kAutoscrollStepDuration = static_cast<double>(0.3f);
  // A swipe moves straight up to this horizontal distance before it starts to swing.
  static constexpr double kSwipeDeadZone = 50;
  static constexpr double kMomentumFactor = static_cast<double>(0.05f);
  // The swinging element turns about a point this far below its centre.
  static constexpr double kSwingPivotDistance = 400;
  // 1 − cos(π/6) / 2: how far the swinging element moves sideways per point of swipe.
  static constexpr double kSwingSidewaysFactor = 0.5669872981077806;
  static constexpr double kPickUpScaleDuration = static_cast<double>(0.135f);
  static constexpr double kDropScaleDuration = static_cast<double>(0.165f);
  static constexpr double kSettleDuration = static_cast<double>(0.3f);
  static constexpr double kDismissalDuration = static_cast<double>(0.3f);
  static constexpr double kSpringBackDuration = static_cast<double>(0.2f);
  static constexpr double kSnapshotShadowOpacity = static_cast<double>(0.2f);

  // Adds both recognisers to the collection view and registers the info bar class for the
  // header and footer info bar kinds.
  static std::shared_ptr<KRVx_VNTCollectionViewEditingController> initWithCollectionView(
      const std::shared_ptr<KRVx_VNTCollectionView>& view,
      const std::shared_ptr<VNTCollectionViewModelDelegate>& model);
  KRVx_VNTCollectionViewEditingController() = default;
  // Takes both recognisers off the collection view and stops autoscrolling.
  ~KRVx_VNTCollectionViewEditingController() override;
  KRVx_VNTCollectionViewEditingController(const KRVx_VNTCollectionViewEditingController&) = delete;
  KRVx_VNTCollectionViewEditingController& operator=(
      const KRVx_VNTCollectionViewEditingController&) = delete;

  std::shared_ptr<KRVx_VNTCollectionView> collectionView() const { return collectionView_.lock(); }
  std::shared_ptr<VNTCollectionViewModelDelegate> model() const { return model_.lock(); }
  const std::shared_ptr<platform::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
    return longPress_;
  }
  const std::shared_ptr<platform::PanGestureRecognizer>& panGestureRecognizer() const {
    return pan_;
  }

  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing(editing, false); }
  // Switches multiple selection, deselects everything and, inside one transaction, tells the
  // model (will now, did once the transaction's animations end) and inlays every item or
  // takes every inlay away.
  void setEditing(bool editing, bool animated) override;

  // The scale a picked-up item's image grows to (and shrinks back from when dropped).
  double scaleForDragging() const { return scaleForDragging_; }
  void setScaleForDragging(double scale) { scaleForDragging_ = scale; }

  // KRVx_VNTCollectionViewEditingControlling: what the snapshot stands for.
  int64_t panningSection() const override { return panningSection_; }
  std::optional<IndexPath> panningCellIndexPath() const override { return panningCellIndexPath_; }
  std::optional<IndexPath> reorderableCellIndexPath() const override {
    return reorderableCellIndexPath_;
  }
  // The floating view standing for the dragged or swiped element (its first subview is the
  // image), or null.
  const std::shared_ptr<platform::View>& cellSnapshot() const { return snapshot_; }

  // The swipe's look at a horizontal translation beyond the dead zone: the element turns about
  // a point far below its centre by π/6 per width of the list and moves sideways; both start
  // from the plain translation's place at the dead zone's edge. No turn on a list without width.
  platform::AffineTransform transformItemDismissalToTranslationX(double x) const;
  // From 1 at the dead zone's edge down to 0.5 at the dismissal threshold, and 0.5 beyond.
  double dismissalAlphaForTranslationX(double x) const;
  // Half the list's width.
  double distanceThresholdForDismissal() const;

  // GestureRecognizerDelegate.
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer& /*recognizer*/,
                                                      platform::GestureRecognizer& /*other*/) override {
    return true;
  }
  // Asked for this controller's pan: every other pan (the list's own scrolling among them)
  // waits until it has failed.
  bool gestureRecognizerShouldBeRequiredToFailBy(platform::GestureRecognizer& recognizer,
                                                 platform::GestureRecognizer& other) const;

 private:
  enum class AutoscrollDirection { kNone = 0, kUp = 1, kDown = 2 };

  void handleLongPressGesture(platform::GestureRecognizer& recognizer);
  void handlePanGesture(platform::GestureRecognizer& recognizer);
  void panToReorderWithRecognizer(platform::PanGestureRecognizer& recognizer);
  void panToDismissWithRecognizer(platform::PanGestureRecognizer& recognizer);
  void pickUpItem(const platform::Point& location);
  void dropItem();
  // The move as the finger passes another item.
  void invalidateLayoutIfNecessary();
  void startAutoscroll();
  void stopAutoscroll();
  void autoscroll();
  int64_t swipedSectionAtLocation(const platform::Point& location) const;
  std::vector<platform::CollectionViewLayoutAttributes::Ptr> attributesAtSection(
      int64_t section) const;
  std::shared_ptr<platform::View> snapshotWithIndexPath(const IndexPath& path);
  std::shared_ptr<platform::View> snapshotWithSection(int64_t section);
  std::shared_ptr<platform::Image> snapshotWithRect(const platform::Rect& rect) const;
  void applyLayerShadowing(platform::View& snapshot) const;
  void removeSnapshot();
  // Gives the pan up (a disabled recogniser cancels), so that the list scrolls instead.
  void exitPanToDismissWithRecognizer(platform::PanGestureRecognizer& recognizer);
  void animateFinalItemDismissalToTranslationX(double x);
  void restorePanningItemIfNecessaryWithMomentumX(double momentum);
  void cancelPanningItem();
  void restoreEditingItem();
  void invalidateLayout() const;

  std::weak_ptr<KRVx_VNTCollectionView> collectionView_;
  std::weak_ptr<VNTCollectionViewModelDelegate> model_;
  std::shared_ptr<platform::LongPressGestureRecognizer> longPress_;
  std::shared_ptr<platform::PanGestureRecognizer> pan_;
  bool editing_ = false;
  double scaleForDragging_ = 1.0;
  std::optional<IndexPath> reorderableCellIndexPath_;
  std::optional<IndexPath> panningCellIndexPath_;
  int64_t panningSection_ = platform::kNotFound;
  std::shared_ptr<platform::View> snapshot_;
  platform::Point initialLocation_;
  platform::Point selectedLocation_;
  bool reordering_ = false;
  std::shared_ptr<platform::DisplayLink> autoscrollTimer_;
  AutoscrollDirection autoscrollDirection_ = AutoscrollDirection::kNone;
};

#pragma once

#include <memory>
#include <mutex>

#include "base/reffed_ptr.h"
#include "indoor/indoor_building.h"
#include "indoor/indoor_level.h"
#include "indoor/indoor_state.h"
#include "model/frustum_2d.h"
#include "vector/camera.h"

// Told on the main queue which building is in focus.
class KRVIndoorFocusDelegate {
 public:
  virtual ~KRVIndoorFocusDelegate() = default;
  // The new building (or null), the previous one (or null) and the new building's active level
  // (or null).
  virtual void didUpdateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                        const std::shared_ptr<KRVIndoorBuilding>& fromBuilding,
                                        const std::shared_ptr<KRVIndoorLevel>& activeLevel) = 0;
};

// Picks, of the visible buildings, the one whose floor plan the user looks at: the one under the
// camera's target, else the one building (or the buildings sharing one level) in the middle
// third of the view. Runs on the main thread after camera changes and on the tile observer's
// thread after tile batches; the delegate always hears on the main queue.
class KRVIndoorFocusManager {
 public:
  static constexpr float kMinFocusZoom = 18.0f;
  static constexpr size_t kMaxContainingBuildings = 10;

  explicit KRVIndoorFocusManager(std::shared_ptr<KRVIndoorState> indoorState);
  // Blocks still queued for the main queue then reach no delegate.
  ~KRVIndoorFocusManager();
  KRVIndoorFocusManager(const KRVIndoorFocusManager&) = delete;
  KRVIndoorFocusManager& operator=(const KRVIndoorFocusManager&) = delete;

  void updateViewportWithCamera(const krvcore::base::reffed_ptr<krvcore::vector::Camera>* camera);
  // The ground under the middle 33% of the view left after removing the centre offset twice.
  static krvcore::model::Frustum2D focusFrustumForCamera(
      const krvcore::base::reffed_ptr<krvcore::vector::Camera>* camera);
  // Nothing when the building is the current one (the same object).
  void setFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building);

  std::shared_ptr<KRVIndoorBuilding> focusedBuilding() const;
  const std::shared_ptr<KRVIndoorState>& indoorState() const { return indoorState_; }
  std::shared_ptr<KRVIndoorFocusDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<KRVIndoorFocusDelegate>& delegate);

 private:
  // The weak delegate, shared with the blocks queued for the main queue.
  class DelegateSlot {
   public:
    std::shared_ptr<KRVIndoorFocusDelegate> get() const {
      std::lock_guard<std::mutex> guard(lock_);
      return delegate_.lock();
    }
    void set(const std::shared_ptr<KRVIndoorFocusDelegate>& delegate) {
      std::lock_guard<std::mutex> guard(lock_);
      delegate_ = delegate;
    }

   private:
    mutable std::mutex lock_;
    std::weak_ptr<KRVIndoorFocusDelegate> delegate_;
  };

  mutable std::recursive_mutex lock_;
  std::shared_ptr<KRVIndoorBuilding> focusedBuilding_;
  const std::shared_ptr<KRVIndoorState> indoorState_;
  const std::shared_ptr<DelegateSlot> delegateSlot_ = std::make_shared<DelegateSlot>();
};

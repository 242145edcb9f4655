#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/lru_cache.h"
#include "base/reffed_ptr.h"
#include "indoor/indoor_building.h"
#include "indoor/indoor_building_state.h"
#include "indoor/indoor_id_set.h"
#include "indoor/indoor_level.h"
#include "indoor/indoor_state_listener.h"
#include "labels/indoor_level_state.h"
#include "platform/foundation/notification_center.h"
#include "vector/mutable_state.h"

using KRVIndoorBuildings = std::vector<std::shared_ptr<KRVIndoorBuilding>>;
using KRVIndoorLevels = std::vector<std::shared_ptr<KRVIndoorLevel>>;

// The indoor state of one map view: which buildings are in view, the active level of each, the
// levels of buildings that left view (so they come back on them), and who hears of level
// changes. Every method is safe from any thread. Listeners are called on the main queue, after
// the change, outside the state's lock; render-side users watch the change token instead.
//
// Lock order: the tile observer's lock, then this state's, then a footprint's; never back.
class KRVIndoorState : public krvcore::vector::IndoorLevelState,
                       public std::enable_shared_from_this<KRVIndoorState> {
  struct PassKey {};

 public:
  static constexpr uint64_t kActiveLevelCacheCapacity = 100;
  static constexpr uint64_t kRecentlyRemovedLevelCapacity = 20;

  // Watches memory warnings until it goes.
  static std::shared_ptr<KRVIndoorState> create();
  explicit KRVIndoorState(PassKey);
  ~KRVIndoorState() override;
  KRVIndoorState(const KRVIndoorState&) = delete;
  KRVIndoorState& operator=(const KRVIndoorState&) = delete;

  // Buildings, from the tile observer: each tile's addition is counted, and a building stays
  // visible until as many removals came.
  void addBuildings(const KRVIndoorBuildings& buildings);
  void removeBuildings(const KRVIndoorBuildings& buildings);
  void addBuilding(const std::shared_ptr<KRVIndoorBuilding>& building);
  void removeBuilding(const std::shared_ptr<KRVIndoorBuilding>& building);

  // Active levels. Requests that cannot apply are ignored.
  void setActiveLevelID(const krvcore::model::IndoorID* levelID,
                        const krvcore::model::IndoorID* buildingID);
  void setActiveLevelIDQueueIfNotVisible(const krvcore::model::IndoorID* levelID,
                                         bool queueIfNotVisible);
  void activateLevelForLevelIDs(const std::vector<krvcore::model::IndoorID>* levelIDs,
                                bool queueIfNotVisible);
  krvcore::model::IndoorID activeLevelIDForBuildingID(const krvcore::model::IndoorID* buildingID);
  krvcore::model::IndoorID activeLevelIDForBuilding(const KRVIndoorBuilding& building);
  krvcore::model::IndoorID queuedLevelID() const;

  // Queries.
  KRVIndoorBuildings visibleBuildings() const;
  std::shared_ptr<KRVIndoorBuilding> visibleBuildingWithID(
      const krvcore::model::IndoorID* buildingID) const;
  KRVIndoorLevels visibleLevels() const;
  // The visible levels that are (or are not) the default level of a visible building above
  // ground.
  KRVIndoorLevels visibleLevelsThatAreDefault(bool isDefault) const;
  std::shared_ptr<KRVIndoorLevel> findVisibleLevelByID(const krvcore::model::IndoorID* levelID) const;
  std::shared_ptr<KRVIndoorLevel> findRecentVisibleLevelByID(const krvcore::model::IndoorID* levelID);
  std::shared_ptr<KRVIndoorLevel> findKnownLevelByID(const krvcore::model::IndoorID* levelID) const;

  // IndoorLevelState.
  std::vector<krvcore::model::IndoorID> visibleLevelIDs() const override;
  krvcore::base::reffed_ptr<krvcore::vector::MutableState> mutationState() const override {
    return mutationState_;
  }

  // Listeners, in registration order; removal by the target's identity.
  void addActiveLevelChangeListener(const std::shared_ptr<void>& target,
                                    KRVIndoorStateListener::Callback callback);
  void removeActiveLevelChangeListener(const void* target);

  std::shared_ptr<KRVIndoorStateSnapshot> snapshotState() const;
  void restoreState(const KRVIndoorStateSnapshot& snapshot);

  // Forgets the remembered levels of buildings out of view (memory warnings).
  void clearActiveLevelCache();
  std::string description() const;

 private:
  using LevelChange = std::pair<krvcore::model::IndoorID, krvcore::model::IndoorID>;
  struct LevelChangeLess {
    bool operator()(const LevelChange& a, const LevelChange& b) const;
  };

  void internalAddBuilding(const std::shared_ptr<KRVIndoorBuilding>& building);
  void internalRemoveBuildingWithID(const krvcore::model::IndoorID& buildingID);
  size_t initialLevelIndex(const KRVIndoorBuilding& building);
  void storeActiveLevel(const std::shared_ptr<KRVIndoorLevel>& level,
                        const krvcore::model::IndoorID& buildingID);
  void rememberLevel(const krvcore::model::IndoorID& buildingID,
                     const krvcore::model::IndoorID& levelID);
  void clearVisibleCaches();
  void updateVisibleCaches() const;
  // Posts one block to the main queue that broadcasts the changes in order.
  void dispatchBroadcasts(std::vector<LevelChange> changes);
  void broadcastActiveLevelChange(const krvcore::model::IndoorID& levelID,
                                  const krvcore::model::IndoorID& fromLevelID);

  mutable std::recursive_mutex lock_;
  KRVIndoorIDMap<std::shared_ptr<KRVIndoorBuildingState>> visibleBuildingIDToState_;
  // Caches over the map, rebuilt on demand.
  mutable std::optional<KRVIndoorLevels> visibleLevels_;
  mutable KRVIndoorLevels visibleDefaultLevels_;
  mutable KRVIndoorLevels visibleNonDefaultLevels_;
  mutable std::optional<KRVIndoorBuildings> visibleBuildings_;
  // Keyed by fingerprint: a building or level is the same under any cell id.
  krvcore::utils::LRUCache<uint64_t, krvcore::model::IndoorID> activeBuildingIDToLevelID_{
      kActiveLevelCacheCapacity};
  krvcore::model::IndoorID queuedLevelID_;
  krvcore::utils::LRUCache<uint64_t, std::shared_ptr<KRVIndoorLevel>>
      recentlyRemovedLevelIDToLevel_{kRecentlyRemovedLevelCapacity};
  std::vector<std::shared_ptr<KRVIndoorStateListener>> listeners_;
  const krvcore::base::reffed_ptr<krvcore::vector::MutableState> mutationState_;
  platform::NotificationObserverToken memoryWarningToken_ = 0;
};

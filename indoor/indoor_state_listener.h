#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/indoor_id.h"

class KRVIndoorState;

// Someone who hears of active level changes: the target is held weakly, and the callback runs
// only while it lives. Arguments: the state, the new level's id, the previous level's id (an
// invalid id stands for no level).
class KRVIndoorStateListener {
 public:
  using Callback = std::function<void(KRVIndoorState&, krvcore::model::IndoorID,
                                      krvcore::model::IndoorID)>;

  KRVIndoorStateListener(const std::shared_ptr<void>& target, Callback callback)
      : target_(target), identity_(target.get()), callback_(std::move(callback)) {}

  std::shared_ptr<void> target() const { return target_.lock(); }
  // The target's address, for removal by identity; never dereferenced.
  const void* identity() const { return identity_; }

  // False, without calling anything, once the target is gone.
  bool invokeWithIndoorState(KRVIndoorState& state, krvcore::model::IndoorID activeLevelID,
                             krvcore::model::IndoorID fromLevelID) const {
    auto alive = target_.lock();
    if (!alive) return false;
    if (callback_) callback_(state, activeLevelID, fromLevelID);
    return true;
  }

 private:
  const std::weak_ptr<void> target_;
  const void* const identity_;
  const Callback callback_;
};

// The visible buildings and their active levels at one moment (an invalid level id where a
// building had none), in the state's map order.
class KRVIndoorStateSnapshot {
 public:
  KRVIndoorStateSnapshot(std::vector<krvcore::model::IndoorID> visibleBuildingIDs,
                         std::vector<krvcore::model::IndoorID> activeLevelIDs)
      : visibleBuildingIDs_(std::move(visibleBuildingIDs)),
        activeLevelIDs_(std::move(activeLevelIDs)) {}

  const std::vector<krvcore::model::IndoorID>* visibleBuildingIDs() const {
    return &visibleBuildingIDs_;
  }
  const std::vector<krvcore::model::IndoorID>* activeLevelIDs() const { return &activeLevelIDs_; }
  std::string description() const;

 private:
  const std::vector<krvcore::model::IndoorID> visibleBuildingIDs_;
  const std::vector<krvcore::model::IndoorID> activeLevelIDs_;
};

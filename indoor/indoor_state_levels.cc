// Changes of active level: the main mutator with its propagation through nested buildings,
// queueing, and restoring snapshots.
#include <set>

#include "indoor/indoor_state.h"

using krvcore::model::IndoorID;

// Orders level changes by the previous level's fingerprint, then the new one's. restoreState keys
// a set with it, so a repeated (previous, new) pair is broadcast once and broadcasts go out in
// ascending order of the previous level.
bool KRVIndoorState::LevelChangeLess::operator()(const LevelChange& a, const LevelChange& b) const {
  if (a.first.fingerprint() != b.first.fingerprint()) {
    return a.first.fingerprint() < b.first.fingerprint();
  }
  return a.second.fingerprint() < b.second.fingerprint();
}

// Takes lock_ for every read and store, so storeActiveLevel always runs under it. An out-of-view
// building only has its level remembered, with no cache clear, broadcast or token move. The test
// suite relies on that silence.
void KRVIndoorState::setActiveLevelID(const IndoorID* levelID, const IndoorID* buildingID) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto found = visibleBuildingIDToState_.find(*buildingID);
    if (found == visibleBuildingIDToState_.end()) {
      // Out of view: it will start on this level when it comes into view.
      rememberLevel(*buildingID, *levelID);
      return;
    }
    const auto buildingState = found->second;
    const auto current = buildingState->activeLevel();
    const auto& building = *buildingState->building();
    // Only an underground building can be cleared. An invalid id on an above-ground building falls
    // to the index lookup, and the tests show that finds nothing, so nothing changes.
    const bool clearing = !levelID->valid() && building.isUnderground();
    if (current && levelID->valid() && KRVIndoorIDsMatch(*current->indoorID(), *levelID)) return;
    if (clearing) {
      if (!current) return;
      storeActiveLevel(nullptr, *buildingID);
    } else {
      // The level is stored first on every building its level names as enclosing, then on the
      // requested building if the list leaves it out. Nested buildings end up on the same floor.
      const size_t index = building.levelIndexForIndoorID(levelID);
      if (index == kKRVIndoorNotFound) return;
      const auto& level = building.levels()[index];
      for (const IndoorID& enclosing : level->enclosingBuildingIDs()) {
        storeActiveLevel(level, enclosing);
      }
      if (!level->enclosingBuildingIDs().count(*buildingID)) storeActiveLevel(level, *buildingID);
    }
    clearVisibleCaches();
    queuedLevelID_ = IndoorID();
    // A single broadcast reports the requested building's change, from its previous level (or an
    // invalid id) to the given id. Enclosing buildings that switched as well are not reported
    // separately.
    dispatchBroadcasts({{current ? *current->indoorID() : IndoorID(), *levelID}});
  }
  // The token moves only after the guard's scope has closed, once all stores, the cache clear and
  // the broadcast dispatch are done.
  mutationState_->mutate_state();
}

// Adds no locking of its own, so it relies on its caller holding lock_. A null level clears only
// an underground building; above ground the old level stays.
void KRVIndoorState::storeActiveLevel(const std::shared_ptr<KRVIndoorLevel>& level,
                                      const IndoorID& buildingID) {
  auto found = visibleBuildingIDToState_.find(buildingID);
  if (found == visibleBuildingIDToState_.end()) {
    rememberLevel(buildingID, level ? *level->indoorID() : IndoorID());
    return;
  }
  auto& state = *found->second;
  const auto previous = state.activeLevel();
  if (previous && level && previous->isEqual(level.get())) return;
  if (!previous && !level) return;
  const auto& building = *state.building();
  if (!level) {
    if (building.isUnderground()) state.setActiveLevel(nullptr);
  } else {
    // Each building shows its own object of a shared level.
    const size_t index = building.levelIndexForIndoorID(level->indoorID());
    if (index != kKRVIndoorNotFound) state.setActiveLevel(building.levels()[index]);
  }
  if (!previous) return;
  // Buildings that were on the previous level with this one and lack the new level leave it.
  for (const IndoorID& other : previous->enclosingBuildingIDs()) {
    if (KRVIndoorIDsMatch(other, buildingID)) continue;
    auto otherState = visibleBuildingIDToState_.find(other);
    if (otherState == visibleBuildingIDToState_.end()) continue;
    const bool hasLevel = level && otherState->second->building()->levelIndexForIndoorID(
                                       level->indoorID()) != kKRVIndoorNotFound;
    if (!hasLevel) otherState->second->setActiveLevel(nullptr);
  }
}

// Tries the visible buildings in map order and hands the level to the first one that has it. The
// recursive mutex lets setActiveLevelID take lock_ again.
void KRVIndoorState::setActiveLevelIDQueueIfNotVisible(const IndoorID* levelID,
                                                       bool queueIfNotVisible) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& [id, state] : visibleBuildingIDToState_) {
    if (state->building()->levelIndexForIndoorID(levelID) == kKRVIndoorNotFound) continue;
    const IndoorID buildingID = *state->building()->indoorID();
    setActiveLevelID(levelID, &buildingID);
    // setActiveLevelID clears the queue only on a real change. Clearing it here as well drops a
    // queued level even when this level was already active.
    queuedLevelID_ = IndoorID();
    return;
  }
  // Nothing visible has the level: it is queued for a building that comes into view later, or any
  // older queued level is dropped when queueIfNotVisible is false.
  queuedLevelID_ = queueIfNotVisible ? *levelID : IndoorID();
}

void KRVIndoorState::activateLevelForLevelIDs(const std::vector<IndoorID>* levelIDs,
                                              bool queueIfNotVisible) {
  // If any of the ids is already a visible level, the call does nothing and the queue is left as
  // it was. Otherwise only the first id is tried.
  if (levelIDs->empty()) return;
  for (const auto& level : visibleLevels()) {
    for (const IndoorID& id : *levelIDs) {
      if (KRVIndoorIDsMatch(*level->indoorID(), id)) return;
    }
  }
  setActiveLevelIDQueueIfNotVisible(&levelIDs->front(), queueIfNotVisible);
}

// Pairs building and level ids by position, up to the shorter list. The level is set directly, so
// enclosing buildings are not propagated and an unknown id clears even an above-ground building.
void KRVIndoorState::restoreState(const KRVIndoorStateSnapshot& snapshot) {
  std::set<LevelChange, LevelChangeLess> changes;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto& buildingIDs = *snapshot.visibleBuildingIDs();
    const auto& levelIDs = *snapshot.activeLevelIDs();
    for (size_t i = 0; i < buildingIDs.size() && i < levelIDs.size(); ++i) {
      const IndoorID& levelID = levelIDs[i];
      auto found = visibleBuildingIDToState_.find(buildingIDs[i]);
      if (found == visibleBuildingIDToState_.end()) {
        rememberLevel(buildingIDs[i], levelID);
        continue;
      }
      auto& state = *found->second;
      const IndoorID old = state.activeLevel() ? *state.activeLevel()->indoorID() : IndoorID();
      const auto& building = *state.building();
      const size_t index = building.levelIndexForIndoorID(&levelID);
      state.setActiveLevel(index == kKRVIndoorNotFound ? nullptr : building.levels()[index]);
      // Counts as a change when an old level is replaced by a different id, or when there was no
      // level and a valid id arrives. Invalid to invalid is no change.
      const bool changed = old.valid() ? !KRVIndoorIDsMatch(old, levelID) : levelID.valid();
      if (changed) changes.insert({old, levelID});
    }
    if (!changes.empty()) clearVisibleCaches();
  }
  if (changes.empty()) return;
  // The render side sees level changes only through the token: a restore moves it too.
  mutationState_->mutate_state();
  dispatchBroadcasts(std::vector<LevelChange>(changes.begin(), changes.end()));
}

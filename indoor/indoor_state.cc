/*
 * Keeps one map view's indoor state under a single recursive lock. Buildings are added and removed
 * with a count, and the entry of a building that leaves view is erased. Its active level is
 * remembered in a fingerprint-keyed LRU so it comes back on that level, and it is also kept in a
 * small LRU of recently removed levels. Lists of visible buildings and levels are rebuilt on
 * demand after any add or remove clears them, and each change bumps the mutation token that
 * render-side code watches. Level-change broadcasts go to the main queue, and memory warnings drop
 * the remembered levels. The internal* helpers expect the lock to be held already.
 */
#include "indoor/indoor_state.h"

#include <algorithm>

#include "base/comma_delimited.h"
#include "platform/foundation/application.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/text.h"

using krvcore::model::IndoorID;

namespace {

// Appends the object unless one of the same fingerprint is there already.
template <typename T>
void InsertUnique(std::vector<std::shared_ptr<T>>& objects, const std::shared_ptr<T>& object) {
  // Matches by isEqual rather than by pointer, so two objects for the same level count once.
  for (const auto& present : objects) {
    if (present->isEqual(object.get())) return;
  }
  objects.push_back(object);
}

}  // namespace

std::string KRVIndoorStateSnapshot::description() const {
  using krvcore::utils::krvutils::CommaDelimitedStringValues;
  return platform::StringPrintf("KRVIndoorStateSnapshot %p: Visible buildings: %s, Active levels: %s",
                                static_cast<const void*>(this),
                                CommaDelimitedStringValues(visibleBuildingIDs_).c_str(),
                                CommaDelimitedStringValues(activeLevelIDs_).c_str());
}

std::shared_ptr<KRVIndoorState> KRVIndoorState::create() {
  auto state = std::make_shared<KRVIndoorState>(PassKey());
  std::weak_ptr<KRVIndoorState> weak = state;
  // Captures the state weakly so the notification observer does not keep it alive; the destructor
  // removes it by this token.
  state->memoryWarningToken_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(platform::kApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto alive = weak.lock()) alive->clearActiveLevelCache();
      });
  return state;
}

KRVIndoorState::KRVIndoorState(PassKey)
    : mutationState_(krvcore::base::MakeReffed<krvcore::vector::MutableState>()) {}

KRVIndoorState::~KRVIndoorState() {
  // A token of zero means no observer was registered.
  if (memoryWarningToken_) {
    platform::NotificationCenter::defaultCenter()->removeObserver(memoryWarningToken_);
  }
}

void KRVIndoorState::addBuildings(const KRVIndoorBuildings& buildings) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& building : buildings) internalAddBuilding(building);
}

void KRVIndoorState::removeBuildings(const KRVIndoorBuildings& buildings) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& building : buildings) internalRemoveBuildingWithID(*building->indoorID());
}

void KRVIndoorState::addBuilding(const std::shared_ptr<KRVIndoorBuilding>& building) {
  // A one-element list, so single adds take the same locked path as batches.
  addBuildings({building});
}

void KRVIndoorState::removeBuilding(const std::shared_ptr<KRVIndoorBuilding>& building) {
  removeBuildings({building});
}

void KRVIndoorState::internalAddBuilding(const std::shared_ptr<KRVIndoorBuilding>& building) {
  if (!building) return;
  auto found = visibleBuildingIDToState_.find(*building->indoorID());
  if (found != visibleBuildingIDToState_.end()) {
    // A building already in view only gains a count: two tiles holding it need two removals before
    // it leaves view.
    auto& state = *found->second;
    state.setAdditionCount(state.additionCount() + 1);
    // Another object of the same building (another feature, or rebuilt after its cache let it
    // go): its footprint joins the one in use, which stays.
    if (state.building() != building) state.building()->mergeBoundsFromBuilding(*building);
    // Bumped on every repeat addition, since the merged bounds may have changed what is drawn.
    mutationState_->mutate_state();
    return;
  }
  // A building with no levels never enters the map, so its later removal finds nothing and
  // returns.
  if (building->levels().empty()) return;
  const size_t index = initialLevelIndex(*building);
  visibleBuildingIDToState_.emplace(*building->indoorID(),
                                    std::make_shared<KRVIndoorBuildingState>(building, index));
  // New visible entries make the derived lists stale.
  clearVisibleCaches();
  mutationState_->mutate_state();
}

size_t KRVIndoorState::initialLevelIndex(const KRVIndoorBuilding& building) {
  size_t index = kKRVIndoorNotFound;
  const uint64_t key = building.indoorID()->fingerprint();
  // Priority order: the level remembered when this building left view, else a level shared with a
  // visible building's active level. A queued level overrides either when the building has it.
  const IndoorID remembered = activeBuildingIDToLevelID_.GetValue(key);
  if (remembered.valid()) {
    index = building.levelIndexForIndoorID(&remembered);
    // Consumed here: once visible, the active level lives in the building state instead.
    activeBuildingIDToLevelID_.RemoveInternal(key);
  } else {
    // Nested buildings share levels: a building that comes into view inside (or around) one on
    // a shared level starts on it.
    for (const auto& [id, state] : visibleBuildingIDToState_) {
      if (!state->activeLevel()) continue;
      const size_t shared = building.levelIndexForIndoorID(state->activeLevel()->indoorID());
      if (shared != kKRVIndoorNotFound) {
        index = shared;
        break;
      }
    }
  }
  if (queuedLevelID_.valid()) {
    const size_t queued = building.levelIndexForIndoorID(&queuedLevelID_);
    if (queued != kKRVIndoorNotFound) {
      index = queued;
      // Cleared only when this building has the queued level, so a queued level waits for a
      // building that contains it.
      queuedLevelID_ = IndoorID();
    }
  }
  return index;
}

void KRVIndoorState::internalRemoveBuildingWithID(const IndoorID& buildingID) {
  auto found = visibleBuildingIDToState_.find(buildingID);
  if (found == visibleBuildingIDToState_.end()) return;
  auto& state = *found->second;
  state.setAdditionCount(state.additionCount() - 1);
  // Other tiles still hold the building.
  if (state.additionCount() > 0) return;
  if (const auto& level = state.activeLevel()) {
    // The active level is remembered for the building's return, and the level object is kept by
    // fingerprint for findRecentVisibleLevelByID.
    rememberLevel(buildingID, *level->indoorID());
    recentlyRemovedLevelIDToLevel_.SetValue(level->indoorID()->fingerprint(), level);
  }
  visibleBuildingIDToState_.erase(found);
  clearVisibleCaches();
  mutationState_->mutate_state();
}

void KRVIndoorState::rememberLevel(const IndoorID& buildingID, const IndoorID& levelID) {
  if (levelID.valid()) {
    activeBuildingIDToLevelID_.SetValue(buildingID.fingerprint(), levelID);
  } else {
    // An invalid level erases the old entry, so a stale level is not restored later.
    activeBuildingIDToLevelID_.RemoveInternal(buildingID.fingerprint());
  }
}

IndoorID KRVIndoorState::activeLevelIDForBuildingID(const IndoorID* buildingID) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = visibleBuildingIDToState_.find(*buildingID);
  // A visible building answers from its state, and yields an invalid id when it has no active
  // level. Otherwise the answer is the level remembered when the building left view.
  if (found != visibleBuildingIDToState_.end()) {
    const auto& level = found->second->activeLevel();
    return level ? *level->indoorID() : IndoorID();
  }
  return activeBuildingIDToLevelID_.GetValue(buildingID->fingerprint());
}

IndoorID KRVIndoorState::activeLevelIDForBuilding(const KRVIndoorBuilding& building) {
  return activeLevelIDForBuildingID(building.indoorID());
}

IndoorID KRVIndoorState::queuedLevelID() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return queuedLevelID_;
}

void KRVIndoorState::clearVisibleCaches() {
  // The default and non-default lists are not reset: they are rebuilt together whenever
  // visibleLevels_ is empty.
  visibleLevels_.reset();
  visibleBuildings_.reset();
}

void KRVIndoorState::updateVisibleCaches() const {
  KRVIndoorBuildings buildings;
  KRVIndoorLevels defaults;
  // First pass: the default level of each above-ground building whose default index is in range.
  // Second pass: each active level, sorted by whether it equals any such default. For example, a
  // nested building active on another building's default level counts as default.
  for (const auto& [id, state] : visibleBuildingIDToState_) {
    buildings.push_back(state->building());
    const auto& building = *state->building();
    if (!building.isUnderground() && building.defaultLevelIndex() < building.levels().size()) {
      InsertUnique(defaults, building.levels()[building.defaultLevelIndex()]);
    }
  }
  KRVIndoorLevels levels, defaultLevels, nonDefaultLevels;
  for (const auto& [id, state] : visibleBuildingIDToState_) {
    const auto& level = state->activeLevel();
    if (!level) continue;
    InsertUnique(levels, level);
    const bool isDefault = std::any_of(defaults.begin(), defaults.end(),
                                       [&](const auto& d) { return d->isEqual(level.get()); });
    InsertUnique(isDefault ? defaultLevels : nonDefaultLevels, level);
  }
  visibleBuildings_ = std::move(buildings);
  visibleLevels_ = std::move(levels);
  visibleDefaultLevels_ = std::move(defaultLevels);
  visibleNonDefaultLevels_ = std::move(nonDefaultLevels);
}

KRVIndoorBuildings KRVIndoorState::visibleBuildings() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A missing cache rebuilds all four lists under the lock. They are mutable, so const queries can
  // fill them.
  if (!visibleLevels_ || !visibleBuildings_) updateVisibleCaches();
  return *visibleBuildings_;
}

std::shared_ptr<KRVIndoorBuilding> KRVIndoorState::visibleBuildingWithID(
    const IndoorID* buildingID) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = visibleBuildingIDToState_.find(*buildingID);
  return found == visibleBuildingIDToState_.end() ? nullptr : found->second->building();
}

KRVIndoorLevels KRVIndoorState::visibleLevels() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!visibleLevels_ || !visibleBuildings_) updateVisibleCaches();
  return *visibleLevels_;
}

KRVIndoorLevels KRVIndoorState::visibleLevelsThatAreDefault(bool isDefault) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!visibleLevels_ || !visibleBuildings_) updateVisibleCaches();
  return isDefault ? visibleDefaultLevels_ : visibleNonDefaultLevels_;
}

std::vector<IndoorID> KRVIndoorState::visibleLevelIDs() const {
  std::vector<IndoorID> ids;
  // Works on a copy returned by visibleLevels, so the loop runs without the lock.
  for (const auto& level : visibleLevels()) ids.push_back(*level->indoorID());
  return ids;
}

std::shared_ptr<KRVIndoorLevel> KRVIndoorState::findVisibleLevelByID(const IndoorID* levelID) const {
  for (const auto& level : visibleLevels()) {
    if (KRVIndoorIDsMatch(*level->indoorID(), *levelID)) return level;
  }
  return nullptr;
}

std::shared_ptr<KRVIndoorLevel> KRVIndoorState::findRecentVisibleLevelByID(const IndoorID* levelID) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return recentlyRemovedLevelIDToLevel_.GetValue(levelID->fingerprint());
}

std::shared_ptr<KRVIndoorLevel> KRVIndoorState::findKnownLevelByID(const IndoorID* levelID) const {
  // Searches every level of each visible building, not only active ones; the first building
  // holding the ID wins.
  for (const auto& building : visibleBuildings()) {
    const size_t index = building->levelIndexForIndoorID(levelID);
    if (index != kKRVIndoorNotFound) return building->levels()[index];
  }
  return nullptr;
}

void KRVIndoorState::addActiveLevelChangeListener(const std::shared_ptr<void>& target,
                                                  KRVIndoorStateListener::Callback callback) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // No duplicate check: adding a target twice makes two listeners, and one removal drops only the
  // first.
  listeners_.push_back(std::make_shared<KRVIndoorStateListener>(target, std::move(callback)));
}

void KRVIndoorState::removeActiveLevelChangeListener(const void* target) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = std::find_if(listeners_.begin(), listeners_.end(),
                            [&](const auto& listener) { return listener->identity() == target; });
  if (found != listeners_.end()) listeners_.erase(found);
}

void KRVIndoorState::dispatchBroadcasts(std::vector<LevelChange> changes) {
  std::weak_ptr<KRVIndoorState> weak = weak_from_this();
  // All changes travel in one block, keeping their order. If the state is gone by then, nothing is
  // sent.
  platform::DispatchQueue::main()->async([weak, changes = std::move(changes)] {
    auto state = weak.lock();
    if (!state) return;
    // Pairs are stored as (from, to) but passed as (to, from).
    for (const auto& [from, to] : changes) state->broadcastActiveLevelChange(to, from);
  });
}

void KRVIndoorState::broadcastActiveLevelChange(const IndoorID& levelID, const IndoorID& fromLevelID) {
  // Listeners are called outside the lock: one that takes a tile observer's lock must not
  // meet a tile thread holding that lock and waiting for ours.
  std::vector<std::shared_ptr<KRVIndoorStateListener>> listeners;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Copied so callbacks run without the lock, and a listener can add or remove listeners during
    // the call.
    listeners = listeners_;
  }
  std::vector<const KRVIndoorStateListener*> gone;
  for (const auto& listener : listeners) {
    // A false return marks the listener for removal.
    if (!listener->invokeWithIndoorState(*this, levelID, fromLevelID)) gone.push_back(listener.get());
  }
  if (gone.empty()) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Removed by pointer after locking again, so listeners added during the callbacks stay.
  std::erase_if(listeners_, [&](const auto& listener) {
    return std::find(gone.begin(), gone.end(), listener.get()) != gone.end();
  });
}

std::shared_ptr<KRVIndoorStateSnapshot> KRVIndoorState::snapshotState() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<IndoorID> buildings, levels;
  for (const auto& [id, state] : visibleBuildingIDToState_) {
    buildings.push_back(*state->building()->indoorID());
    // Levels line up with buildings by index; a building with no active level gets an invalid ID.
    levels.push_back(state->activeLevel() ? *state->activeLevel()->indoorID() : IndoorID());
  }
  return std::make_shared<KRVIndoorStateSnapshot>(std::move(buildings), std::move(levels));
}

void KRVIndoorState::clearActiveLevelCache() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Only levels remembered for buildings out of view are dropped; visible buildings keep their
  // active levels.
  activeBuildingIDToLevelID_.Clear();
}

std::string KRVIndoorState::description() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return platform::StringPrintf("KRVIndoorState %p: %zu visible buildings, %zu active levels cached",
                                static_cast<const void*>(this), visibleBuildingIDToState_.size(),
                                activeBuildingIDToLevelID_.size());
}

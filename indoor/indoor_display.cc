/*
 * Tracks the building and level that the indoor display shows and keeps them in step with a
 * KRVIndoorState. It tells the delegate through forward_ whenever either one changes. Focus
 * updates set both and subscribe to the given state, and the state's level broadcasts are mapped
 * back to a level of the active building. setActiveLevel goes the other way: it writes the choice
 * to the state and notifies at once.
 */
#include "indoor/indoor_display.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"

using krvcore::model::IndoorID;

std::shared_ptr<KRVIndoorDisplay> KRVIndoorDisplay::create() {
  // The display is made with make_shared, so it is owned by a shared_ptr, as shared_from_this and
  // weak_from_this in updateIndoorState require.
  return std::make_shared<KRVIndoorDisplay>(PassKey{});
}

KRVIndoorDisplay::~KRVIndoorDisplay() {
  // The state keeps only a weak hold on us, but would keep the entry until its next broadcast.
  if (currentIndoorState_) currentIndoorState_->removeActiveLevelChangeListener(this);
}

void KRVIndoorDisplay::RequireMainThread() {
  if (!platform::RunLoop::isMainThread()) {
    throw platform::Exception("KRVThreadException",
                              "The API method must be called from the main thread");
  }
}

std::shared_ptr<KRVIndoorDisplayDelegate> KRVIndoorDisplay::delegate() const {
  RequireMainThread();
  return forward_ ? forward_->krv_internalDelegate() : nullptr;
}

std::shared_ptr<KRVIndoorBuilding> KRVIndoorDisplay::activeBuilding() const {
  // Reads do not check the thread; they only record the SDK event.
  KRVRecordSDKEvent(kKRVSDKEventIndoorGetFocusedBuliding);
  return activeBuilding_;
}

std::shared_ptr<KRVIndoorLevel> KRVIndoorDisplay::activeLevel() const {
  KRVRecordSDKEvent(kKRVSDKEventIndoorGetActiveLevel);
  return activeLevel_;
}

void KRVIndoorDisplay::setActiveLevel(const std::shared_ptr<KRVIndoorLevel>& level) {
  RequireMainThread();
  if (!activeBuilding_) return;
  if (level) {
    // A level must belong to the active building; null, meaning no level, is accepted only for an
    // underground building.
    if (activeBuilding_->levelIndexForIndoorID(level->indoorID()) == kKRVIndoorNotFound) return;
  } else if (!activeBuilding_->isUnderground()) {
    return;
  }
  KRVRecordSDKEvent(kKRVSDKEventIndoorActivateLevel);
  // The event is recorded before this check, so repeating the current level still counts; levels
  // of equal fingerprint count as the same.
  if (level == activeLevel_ || (level && level->isEqual(activeLevel_.get()))) return;
  activeLevel_ = level;
  if (currentIndoorState_) {
    // An invalid id tells the state that no level is active in this building.
    const IndoorID none;
    currentIndoorState_->setActiveLevelID(level ? level->indoorID() : &none,
                                          activeBuilding_->indoorID());
  }
  // At once: the state's broadcast comes later and finds the level already active.
  sendDidChangeActiveLevel();
}

void KRVIndoorDisplay::updateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                                             const std::shared_ptr<KRVIndoorLevel>& level,
                                             const std::shared_ptr<KRVIndoorState>& indoorState) {
  activeBuilding_ = building;
  if (building) {
    // The level is stored before subscribing; with no building, the old state is dropped before
    // the level is cleared.
    activeLevel_ = level;
    updateIndoorState(indoorState);
  } else {
    updateIndoorState(nullptr);
    activeLevel_ = nullptr;
  }
  // Both, on every focus update, also when a value stayed.
  if (forward_) forward_->send(KRVIndoorDisplayDelegate::kDidChangeActiveBuilding, activeBuilding_);
  sendDidChangeActiveLevel();
}

void KRVIndoorDisplay::updateIndoorState(const std::shared_ptr<KRVIndoorState>& indoorState) {
  // The same state is not subscribed again, so a repeated focus update adds no second listener.
  if (indoorState == currentIndoorState_) return;
  if (currentIndoorState_) currentIndoorState_->removeActiveLevelChangeListener(this);
  currentIndoorState_ = indoorState;
  if (!currentIndoorState_) return;
  std::weak_ptr<KRVIndoorDisplay> weak = weak_from_this();
  currentIndoorState_->addActiveLevelChangeListener(
      shared_from_this(), [weak](KRVIndoorState&, IndoorID, IndoorID) {
        if (auto display = weak.lock()) display->indoorStateDidChangeActiveLevel();
      });
}

void KRVIndoorDisplay::indoorStateDidChangeActiveLevel() {
  if (!activeBuilding_) return;
  const IndoorID levelID = currentIndoorState_
                               ? currentIndoorState_->activeLevelIDForBuilding(*activeBuilding_)
                               : IndoorID();
  // An invalid id from the state, or no state at all, clears the level, with a notice only if one
  // was set.
  if (!levelID.valid()) {
    if (!activeLevel_) return;
    activeLevel_ = nullptr;
    sendDidChangeActiveLevel();
    return;
  }
  const size_t index = activeBuilding_->levelIndexForIndoorID(&levelID);
  // An id that names no level of the active building leaves the current level and sends nothing.
  if (index == kKRVIndoorNotFound) return;
  const auto& level = activeBuilding_->levels()[index];
  if (level->isEqual(activeLevel_.get())) return;
  activeLevel_ = level;
  sendDidChangeActiveLevel();
}

void KRVIndoorDisplay::sendDidChangeActiveLevel() {
  if (forward_) forward_->send(KRVIndoorDisplayDelegate::kDidChangeActiveLevel, activeLevel_);
}

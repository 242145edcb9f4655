#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "indoor/indoor_building.h"
#include "indoor/indoor_level.h"

// What the indoor state keeps of one visible building. Guarded by the state's lock.
class KRVIndoorBuildingState {
 public:
  // kKRVIndoorNotFound: the default level above ground, none underground. Any other index out of
  // range: no level.
  KRVIndoorBuildingState(std::shared_ptr<KRVIndoorBuilding> building, size_t activeLevelIndex);

  int32_t additionCount() const { return additionCount_; }
  void setAdditionCount(int32_t count) { additionCount_ = count; }
  const std::shared_ptr<KRVIndoorBuilding>& building() const { return building_; }
  const std::shared_ptr<KRVIndoorLevel>& activeLevel() const { return activeLevel_; }
  void setActiveLevel(std::shared_ptr<KRVIndoorLevel> level) { activeLevel_ = std::move(level); }

 private:
  int32_t additionCount_ = 1;
  const std::shared_ptr<KRVIndoorBuilding> building_;
  std::shared_ptr<KRVIndoorLevel> activeLevel_;
};

inline KRVIndoorBuildingState::KRVIndoorBuildingState(std::shared_ptr<KRVIndoorBuilding> building,
                                                      size_t activeLevelIndex)
    : building_(std::move(building)) {
  const auto& levels = building_->levels();
  if (activeLevelIndex == kKRVIndoorNotFound) {
    if (!building_->isUnderground()) activeLevelIndex = building_->defaultLevelIndex();
  }
  if (activeLevelIndex < levels.size()) activeLevel_ = levels[activeLevelIndex];
}

#pragma once

#include <vector>

#include "base/reffed_ptr.h"
#include "model/indoor_id.h"
#include "vector/mutable_state.h"

namespace krvcore {
namespace vector {

// What the labels read of the map's indoor state (indoor maps sit above the labels): the active
// level of every visible building, and a token that moves whenever those change. Thread-safe.
class IndoorLevelState {
 public:
  virtual ~IndoorLevelState() = default;
  virtual std::vector<model::IndoorID> visibleLevelIDs() const = 0;
  virtual base::reffed_ptr<MutableState> mutationState() const = 0;
};

}  // namespace vector
}  // namespace krvcore

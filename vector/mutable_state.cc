/*
 * Implements the tracker that compares a shared change token against the last token its user acted
 * on.
 */
#include "vector/mutable_state.h"

#include "base/internal_report.h"

namespace krvcore {
namespace vector {

MutableStateTracker::MutableStateTracker(const base::reffed_ptr<MutableState>& state)
    : state_(state), last_token_(0) {
  KRV_FATAL_CHECK(state_ != nullptr, "a tracker needs a state");
  last_token_ = state_->get_state_token() - 1;
}

bool MutableStateTracker::CheckAndUpdate() {
  const int64_t token = state_->get_state_token();
  // Several mutations between two calls still yield a single true.
  if (token == last_token_) return false;
  last_token_ = token;
  return true;
}

}  // namespace vector
}  // namespace krvcore

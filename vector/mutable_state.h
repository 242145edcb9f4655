#pragma once

#include <atomic>
#include <cstdint>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "renderer/display_link.h"

namespace krvcore {
namespace vector {

// A change token shared between model code and render-side users. Producers bump it after
// writing the data it guards; each user keeps the last value it acted on and compares once per
// frame, so an unchanged model costs one load.
class MutableState : public base::ReferenceCounted {
 public:
  MutableState() = default;

  // One atomic read-modify-write with a full barrier, so the guarded writes made before it are
  // visible to whoever reads the new token. A display link asleep over an idle map wakes to
  // let its users compare.
  void mutate_state() {
    token_.fetch_add(1, std::memory_order_seq_cst);
    KRVDisplayLink::WakeAll();
  }
  int64_t get_state_token() const { return token_.load(std::memory_order_seq_cst); }

 protected:
  ~MutableState() override = default;

 private:
  std::atomic<int64_t> token_{0};
};

// The last token a user has acted on. It starts one below the current token so that the first
// comparison always reports a change.
class MutableStateTracker {
 public:
  // The state must exist.
  explicit MutableStateTracker(const base::reffed_ptr<MutableState>& state);

  const base::reffed_ptr<MutableState>& state() const { return state_; }
  int64_t last_token() const { return last_token_; }
  void set_last_token(int64_t token) { last_token_ = token; }

  // Reads the token; when it moved, stores it and answers true.
  bool CheckAndUpdate();

 private:
  base::reffed_ptr<MutableState> state_;
  int64_t last_token_;
};

}  // namespace vector
}  // namespace krvcore

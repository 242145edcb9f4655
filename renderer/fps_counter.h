#pragma once

#include <cstdint>

namespace krvcore {
namespace renderer {

// Smoothed frames per second, sampled at most 30 times a second.
class FPSCounter {
 public:
  void OnFrameRendered() { ++frames_; }
  // The first call only starts the measurement: there is no earlier time to measure from, so
  // the counter reports 0 until a real sample exists.
  void Update(double now);

  double fps() const { return fps_; }

 private:
  double fps_ = 0;
  double last_update_time_ = -1;  // negative: no update yet
  int32_t frames_ = 0;
};

}  // namespace renderer
}  // namespace krvcore

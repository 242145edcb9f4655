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
  // The rate as seen at `now`: the smoothed rate while frames keep coming; once a second has
  // passed without a sample, the frames drawn since the last one over that time (0 for a
  // renderer that draws nothing), so an idle map does not keep reporting its last busy rate.
  double fpsAt(double now) const;

 private:
  double fps_ = 0;
  double last_update_time_ = -1;  // negative: no update yet
  int32_t frames_ = 0;
};

}  // namespace renderer
}  // namespace krvcore

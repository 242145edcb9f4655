/*
 * Keeps an exponentially smoothed frame rate from frame counts sampled at least a thirtieth of a
 * second apart.
 */
#include "renderer/fps_counter.h"

namespace krvcore {
namespace renderer {

void FPSCounter::Update(double now) {
  constexpr double kMinimumSampleInterval = 1.0 / 30.0;
  if (last_update_time_ < 0) {
    last_update_time_ = now;
    frames_ = 0;
    return;
  }
  const double interval = now - last_update_time_;
  if (interval < kMinimumSampleInterval) return;
  const double sample = frames_ / interval;
  // Each sample moves the rate 30% of the way: from 0, a 60 fps sample gives 18, and the next
  // gives 30.6.
  fps_ = 0.7 * fps_ + 0.3 * sample;
  last_update_time_ = now;
  frames_ = 0;
}

double FPSCounter::fpsAt(double now) const {
  constexpr double kStaleAfterSeconds = 1.0;
  if (last_update_time_ < 0 || now - last_update_time_ < kStaleAfterSeconds) return fps_;
  return frames_ / (now - last_update_time_);
}

}  // namespace renderer
}  // namespace krvcore

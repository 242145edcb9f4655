#pragma once

namespace krvcore {
namespace renderer {

// The renderer's clock: seconds on a monotonic scale. Animations read their start time and
// progress from it.
class KRVx_Time {
 public:
  virtual ~KRVx_Time() = default;
  virtual double CurrentUpTime() const = 0;
  // A new platform clock, owned by the caller.
  static KRVx_Time* CreateTime();
};

namespace ios {

// Media time of the process's time source, so tests that switch to manual time drive every
// frame's clock by hand.
class KRVx_Time : public renderer::KRVx_Time {
 public:
  double CurrentUpTime() const override;
};

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore

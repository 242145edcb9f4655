#include "mapview/zoom_limits.h"

#include <atomic>
#include <cmath>

double KRVMaxViewingAngle(double zoom) {
  if (zoom <= 10) return 30;
  if (zoom <= 14) return 30 + (zoom - 10) * 0.25 * 15;
  if (zoom <= 16) return 45 + (zoom - 14) * 0.5 * 20;
  return 65;
}

namespace krvcore::map {
namespace {

constexpr int kMaxZoomLevel = 22;
constexpr int kLowestScreenZoomLevel = 2;

// Written by whichever map view last measured its screen, read by every map view; a whole
// number, so a relaxed atomic is all the sharing needs.
std::atomic<int> gMinZoomLevel{1};

}  // namespace

int ZoomLevelForScreenDimensions(float width, float height) {
  const float side = std::fmin(width, height) * 10.0f / 9.0f;
  for (int zoom = kMaxZoomLevel; zoom >= kLowestScreenZoomLevel; --zoom) {
    if (side >= 256.0f * std::exp2f(static_cast<float>(zoom - 1))) return zoom;
  }
  return 1;
}

void SetMinZoomLevelForScreenDimensions(float width, float height) {
  gMinZoomLevel.store(ZoomLevelForScreenDimensions(width, height), std::memory_order_relaxed);
}

int MinZoomLevelForMapImageMode(int) { return gMinZoomLevel.load(std::memory_order_relaxed); }

int MaxZoomLevelForMapImageMode(int) { return kMaxZoomLevel; }

}  // namespace krvcore::map

/*
 * Derives building colours channel by channel from ARGB words. Alpha is either capped or kept.
 * Red, green and blue are scaled by a fixed stroke fraction, or by the lighting factor that the
 * two fixed lights give a face normal.
 */
#include "vector/building_colors.h"

#include <algorithm>

namespace krvcore {
namespace vector {

namespace {

struct Light {
  math::Vector3f direction;
  float facing_weight;
  float away_weight;
};

constexpr Light kLights[] = {{{0, 0, 1}, 1.2f, 0.0f},
                             {{0.70710677f, -0.70710677f, 0}, 1.0f, 1.0f}};

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

}  // namespace

uint32_t FixFillColorAlpha(uint32_t argb) {
  const uint32_t alpha = std::min(Channel(argb, 24), kMaxBuildingFillAlpha);
  return (argb & 0x00FFFFFF) | (alpha << 24);
}

uint32_t GenerateStrokeColor(uint32_t argb) {
  uint32_t result = argb & 0xFF000000;
  // The integer arithmetic truncates. For example, 0xC8 (200) becomes 175 (0xAF), and 0x07 becomes
  // 6.
  for (int shift : {16, 8, 0}) result |= (Channel(argb, shift) * 7 / 8) << shift;
  return result;
}

float FaceLightingFactor(const math::Vector3f& normal) {
  float sum = 0;
  for (const Light& light : kLights) {
    const float d = light.direction.Dot(normal);
    // A light counts with its facing weight when the face turns towards it and with its away
    // weight when the face turns away, so the overhead light adds nothing to walls or undersides.
    sum += d > 0 ? d * light.facing_weight : -d * light.away_weight;
  }
  return 0.3f * sum + 0.7f;
}

uint32_t GenerateFaceColorLighting(uint32_t argb, const math::Vector3f& normal) {
  const float factor = FaceLightingFactor(normal);
  uint32_t result = argb & 0xFF000000;
  for (int shift : {16, 8, 0}) {
    // The cast truncates and the min saturates. For example, 250 times a factor of 1.06 gives 265,
    // which is stored as 255.
    const auto lit = static_cast<uint32_t>(static_cast<float>(Channel(argb, shift)) * factor);
    result |= std::min(lit, 255u) << shift;
  }
  return result;
}

uint32_t FaceColorForEdge(const math::Vector3f& a, const math::Vector3f& b, uint32_t argb) {
  math::Vector3f d = a - b;
  if (d.Length() != 0) d = d.Normalized();
  // (d.y, -d.x) is d = a - b turned a quarter turn clockwise in the ground plane. A zero-length d
  // is not normalized, so the normal stays zero.
  return GenerateFaceColorLighting(argb, {d.y, -d.x, 0});
}

}  // namespace vector
}  // namespace krvcore

#pragma once

#include <cstdint>

#include "model/vector3f.h"

namespace krvcore {
namespace vector {

// The colours of building faces, on 32-bit colours whose bytes are A, R, G, B from the most
// significant down. Faces are lit by two fixed lights: one straight above, which brightens what
// faces it by a factor 1.2 and leaves the rest alone, and one low from the north-west horizon,
// which lights faces towards it and away from it alike. The summed light s gives the factor
// 0.7 + 0.3 s on red, green and blue: 1.06 on roofs, 1.0 on walls facing the low light or
// directly away from it, 0.7 on walls at right angles to it.

inline constexpr math::Vector3f kVectorUp = {0, 0, 1};
// Filled building faces are never more opaque than this.
inline constexpr uint32_t kMaxBuildingFillAlpha = 160;

uint32_t FixFillColorAlpha(uint32_t argb);
// Red, green and blue at seven eighths, rounded down.
uint32_t GenerateStrokeColor(uint32_t argb);
// The lit colour of a face with the unit normal; channels saturate at 255.
uint32_t GenerateFaceColorLighting(uint32_t argb, const math::Vector3f& normal);
// The factor GenerateFaceColorLighting applies for the normal.
float FaceLightingFactor(const math::Vector3f& normal);
// The lit colour of the wall standing on the edge from a to b: its normal points to the right
// of the edge. A zero-length edge keeps a zero normal (factor 0.7).
uint32_t FaceColorForEdge(const math::Vector3f& a, const math::Vector3f& b, uint32_t argb);

}  // namespace vector
}  // namespace krvcore

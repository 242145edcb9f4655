#pragma once

#include "model/matrix4f.h"

namespace krvcore {
namespace renderer {

// The inverse of a 4 x 4 matrix by cofactors; a singular matrix gives the identity, as the
// platform's matrix library that camera code was written against does.
math::Matrix4f InvertedOrIdentity(const math::Matrix4f& matrix, bool* is_invertible = nullptr);

}  // namespace renderer
}  // namespace krvcore

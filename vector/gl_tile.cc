/*
 * Forwards the raw camera pointer to the virtual overload, wrapping it in a reffed_ptr that takes
 * a new reference.
 */
#include "vector/gl_tile.h"

#include "vector/camera.h"

void KRVGLTile::applyTransform(const krvcore::math::Matrix4f& transform,
                               krvcore::vector::Camera* camera) {
  applyTransform(transform, krvcore::base::reffed_ptr<krvcore::vector::Camera>(
                                camera, krvcore::base::kTakeNewRef));
}

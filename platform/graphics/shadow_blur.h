#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

class BitmapContext;
class Image;

// Blurs a plane of coverage values (row after row, width by height) in place with three box
// blurs in a row, which come close to a Gaussian of standard deviation `sigma` pixels; what
// lies outside the plane counts as empty. Nothing for a sigma of 0 or less.
void BlurCoverage(std::vector<float>& values, int width, int height, double sigma);

// How far, in pixels, BlurCoverage spreads coverage for a sigma: a margin that keeps all of a
// blurred shape inside a plane.
int BlurReach(double sigma);

// The shadow of an alpha context's coverage: blurred by `sigma` pixels and painted in the
// colour (its alpha scaling the coverage), as a premultiplied image of the context's pixels at
// the scale. Cairo has no shadows, so the layers' and the cards' shadows both come from here.
std::shared_ptr<Image> ShadowImageFromCoverage(const BitmapContext& coverage, double sigma,
                                               const Color& color, double scale);

}  // namespace platform

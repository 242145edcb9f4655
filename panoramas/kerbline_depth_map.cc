/*
 * Decodes each depth-map item as four floats (a, b, c, d) read after the cells, and answers the
 * plane of a cell's item.
 */
#include "panoramas/kerbline_depth_map.h"

#include <vector>

#include "panoramas/le_java_data_input.h"

bool KRVKerblineDepthMap::readRemainingDataFromInput(
    krvcore::kerbline::services::KRVx_LEJavaDataInput* input, int numberOfItems) {
  // There are 4N floats in item order, and plane i takes floats 4i to 4i + 3; a short read ends in
  // the base decoder's read failure.
  std::vector<float> floats(static_cast<size_t>(numberOfItems) * 4);
  input->ReadFloats(floats.data(), floats.size());
  planeEquations_.resize(static_cast<size_t>(numberOfItems));
  for (size_t i = 0; i < planeEquations_.size(); ++i) {
    planeEquations_[i] = {floats[4 * i], floats[4 * i + 1], floats[4 * i + 2], floats[4 * i + 3]};
  }
  return true;
}

krvcore::math::Vector4f KRVKerblineDepthMap::planeEquationAtX(int x, int y) {
  const uint8_t item = indexAtX(x, y);
  // indexAtX decodes on first use, so validity is checked after calling it.
  if (!isValid() || item >= planeEquations_.size()) return {};
  return planeEquations_[item];
}

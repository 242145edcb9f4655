#pragma once

#include <vector>

#include "model/vector4f.h"
#include "panoramas/kerbline_data_map.h"

// The depth map of a panorama: each item is a plane (a, b, c, d) of the surface seen in its cells.
class KRVKerblineDepthMap : public KRVKerblineDataMap {
 public:
  using KRVKerblineDataMap::KRVKerblineDataMap;

  const std::vector<krvcore::math::Vector4f>& planeEquations() const { return planeEquations_; }
  // The plane of the cell's item; the zero plane when the map is invalid or the item is unknown.
  krvcore::math::Vector4f planeEquationAtX(int x, int y);

 protected:
  bool readRemainingDataFromInput(krvcore::kerbline::services::KRVx_LEJavaDataInput* input,
                                  int numberOfItems) override;
  const char* mapClassName() const override { return "KRVKerblineDepthMap"; }

 private:
  std::vector<krvcore::math::Vector4f> planeEquations_;
};

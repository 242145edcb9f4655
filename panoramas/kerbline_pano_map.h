#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/vector2f.h"
#include "panoramas/kerbline_data_map.h"

// The panorama map of a panorama: each item names a neighbouring panorama and a point of it;
// item 0 names none.
class KRVKerblinePanoMap : public KRVKerblineDataMap {
 public:
  using KRVKerblineDataMap::KRVKerblineDataMap;

  const std::vector<std::string>& panoIDs() const { return panoIDs_; }
  const std::vector<krvcore::math::Vector2f>& panoPoints() const { return panoPoints_; }

  // Nothing when the map is invalid, the item is unknown or it is item 0.
  std::optional<std::string> panoIDAtX(int x, int y);
  // (0, 0) when the map is invalid or the item is unknown.
  krvcore::math::Vector2f panoPointAtX(int x, int y);
  // The point of the first item with that identifier; (0, 0) when none has it.
  krvcore::math::Vector2f panoPointForPanoID(std::string_view panoID);

 protected:
  bool readRemainingDataFromInput(krvcore::kerbline::services::KRVx_LEJavaDataInput* input,
                                  int numberOfItems) override;
  const char* mapClassName() const override { return "KRVKerblinePanoMap"; }

 private:
  std::vector<std::string> panoIDs_;
  std::vector<krvcore::math::Vector2f> panoPoints_;
};

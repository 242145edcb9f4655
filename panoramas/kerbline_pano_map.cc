/*
 * Decodes a panorama map's items and answers the identifier and point of a cell or of an
 * identifier. Item 0 is reserved, with an empty identifier and a zero point. Items 1 to N−1 store
 * a 22-byte identifier each, all identifiers first, then two floats per item.
 */
#include "panoramas/kerbline_pano_map.h"

#include <algorithm>

#include "panoramas/le_java_data_input.h"
#include "platform/foundation/text.h"

namespace {

// Every stored panorama identifier has exactly this many bytes.
constexpr size_t kPanoIDBytes = 22;

}  // namespace

bool KRVKerblinePanoMap::readRemainingDataFromInput(
    krvcore::kerbline::services::KRVx_LEJavaDataInput* input, int numberOfItems) {
  std::vector<std::string> ids{std::string()};
  for (int item = 1; item < numberOfItems; ++item) {
    platform::Data bytes = input->ReadDataOfLength(kPanoIDBytes);
    // A non-UTF-8 identifier rejects the map without recording a read failure.
    if (!platform::IsValidUTF8(bytes.stringView())) return false;
    ids.emplace_back(bytes.stringView());
  }
  panoIDs_ = std::move(ids);
  // There are N − 1 points, clamped at zero so that a map of zero items reads none.
  std::vector<float> floats(static_cast<size_t>(std::max(numberOfItems - 1, 0)) * 2);
  input->ReadFloats(floats.data(), floats.size());
  panoPoints_.assign(1, krvcore::math::Vector2f{});
  for (size_t i = 0; i + 1 < floats.size(); i += 2)
    panoPoints_.push_back({floats[i], floats[i + 1]});
  return true;
}

std::optional<std::string> KRVKerblinePanoMap::panoIDAtX(int x, int y) {
  const uint8_t item = indexAtX(x, y);
  // Item 0's empty identifier answers no panorama.
  if (!isValid() || item >= panoIDs_.size() || panoIDs_[item].empty()) return std::nullopt;
  return panoIDs_[item];
}

krvcore::math::Vector2f KRVKerblinePanoMap::panoPointAtX(int x, int y) {
  const uint8_t item = indexAtX(x, y);
  if (!isValid() || item >= panoPoints_.size()) return {};
  return panoPoints_[item];
}

krvcore::math::Vector2f KRVKerblinePanoMap::panoPointForPanoID(std::string_view panoID) {
  if (!ensureUnpackedAndValid()) return {};
  // The search is linear over the items; the empty identifier matches item 0 and returns its zero
  // point.
  for (size_t item = 0; item < panoIDs_.size() && item < panoPoints_.size(); ++item) {
    if (panoIDs_[item] == panoID) return panoPoints_[item];
  }
  return {};
}

#pragma once

class KRVx_PXHVectorMapsParametersProto;

namespace krvcore::vector {

// The switches for search-result (spotlight) labels that the vector-maps client parameters
// carry. Handed by value to the label builders; everything is on without parameters.
struct SpotlightParams {
  SpotlightParams() = default;
  explicit SpotlightParams(const KRVx_PXHVectorMapsParametersProto* params);

  bool spotlight_styler_enabled = true;
  bool spotlight_labels_visible = true;
  bool secondary_labels_clickable = true;
};

}  // namespace krvcore::vector

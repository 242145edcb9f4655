/*
 * Declares the labelable feature for one point of interest. It extends the tile labelable feature
 * with a style table and four render pass ids, all fixed at construction, and overrides label
 * placement.
 */
#pragma once

#include <memory>
#include <set>

#include "renderer/render_pass.h"
#include "vector/labelable_feature.h"

class KRVPointOfInterest;

namespace krvcore {
namespace vector {

// The labelable feature of one point of interest of a vector tile.
class POILabelableFeature : public TileLabelableFeature {
 public:
  // poi may be null; the base then gets rank 0, a default order key and a default location.
  POILabelableFeature(std::shared_ptr<const KRVPointOfInterest> poi, int32_t zoom,
                      const base::reffed_ptr<LabelSource>& source,
                      const std::set<model::IndoorID>& indoor_ids, bool is_rir_feature,
                      std::shared_ptr<KRVTileType> tile_type,
                      std::shared_ptr<const KRVStyleTable> style_table,
                      renderer::PassID background_pass, renderer::PassID icon_pass,
                      renderer::PassID text_strokes_pass, renderer::PassID text_outlines_pass);

  // The properties argument is not used; the result says why a label was or was not placed.
  FeatureLabelingResult TryToPlaceLabel(const LabelProperties* properties,
                                        LabelPlacementContext* context,
                                        const base::reffed_ptr<LabelingParams>& params,
                                        const std::shared_ptr<platform::RunLoop>& thread,
                                        bool animate) override;

  // Valid only while the base feature is non-null.
  const KRVPointOfInterest& poi() const;
  const std::shared_ptr<const KRVStyleTable>& style_table() const { return style_table_; }
  renderer::PassID background_pass() const { return background_pass_; }
  renderer::PassID icon_pass() const { return icon_pass_; }
  renderer::PassID text_strokes_pass() const { return text_strokes_pass_; }
  renderer::PassID text_outlines_pass() const { return text_outlines_pass_; }
  // Depends on whether the point should show after half zoom.
  float min_zoom() const;

 private:
  const std::shared_ptr<const KRVStyleTable> style_table_;
  const renderer::PassID background_pass_;
  const renderer::PassID icon_pass_;
  const renderer::PassID text_strokes_pass_;
  const renderer::PassID text_outlines_pass_;
};

}  // namespace vector
}  // namespace krvcore

#pragma once

#include <memory>
#include <set>

#include "vector/labelable_feature.h"

class KRVLineLabel;
class KRVPolyline2D;

namespace krvcore {
namespace vector {

// The labelable feature of one line of a line label of a vector tile; a line label with several
// lines gives one feature per line.
class LineLabelableFeature : public TileLabelableFeature {
 public:
  // An index at or past the number of lines stands for line 0.
  LineLabelableFeature(std::shared_ptr<const KRVLineLabel> line, int32_t zoom,
                       const base::reffed_ptr<LabelSource>& source,
                       const std::set<model::IndoorID>& indoor_ids, bool is_rir_feature,
                       std::shared_ptr<KRVTileType> tile_type,
                       std::shared_ptr<const KRVStyleTable> style_table, uint64_t line_index);

  FeatureLabelingResult TryToPlaceLabel(const LabelProperties* properties,
                                        LabelPlacementContext* context,
                                        const base::reffed_ptr<LabelingParams>& params,
                                        const std::shared_ptr<platform::RunLoop>& thread,
                                        bool animate) override;

  const KRVLineLabel& line_label() const;
  const std::shared_ptr<const KRVStyleTable>& style_table() const { return style_table_; }
  uint64_t line_index() const { return line_index_; }
  // The polyline this feature labels; null when the line label has none.
  std::shared_ptr<KRVPolyline2D> polyline() const;
  float min_zoom() const;

 private:
  const std::shared_ptr<const KRVStyleTable> style_table_;
  const uint64_t line_index_;
};

}  // namespace vector
}  // namespace krvcore

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/wrapped_frustum_2d.h"

namespace krvcore::model {

// The columns of each tile row that a camera footprint may meet: per row of its bounding box
// (and one more on either side), the span of x between the footprint's edges over the row's
// height, both widened by a few units, so every tile the footprint touches lies inside its
// row's span (and a tile outside it need not be tested). Only a footprint that lies within the
// world's x range without wrapping is scanned this way; for any other, Make answers nothing and
// a caller tests every tile of the bounding box.
class FootprintRowSpans {
 public:
  static std::optional<FootprintRowSpans> Make(const WrappedFrustum2D& footprint, int32_t zoom);

  // Whether the tile may meet the footprint: its row is scanned and its column in the span.
  bool MayMeet(int32_t column, int32_t row) const {
    const Span* s = SpanOf(row);
    return s != nullptr && column >= s->first && column <= s->last;
  }
  // Whether the tile lies inside a convex footprint, a few units clear of its edges: any test
  // of the two meeting answers yes for it.
  bool SurelyMeets(int32_t column, int32_t row) const {
    const Span* s = SpanOf(row);
    return s != nullptr && column >= s->firstInside && column <= s->lastInside;
  }

 private:
  struct Span {
    int32_t first;
    int32_t last;         // below first when the row misses the footprint
    int32_t firstInside;  // the columns wholly inside; lastInside below firstInside for none
    int32_t lastInside;
  };
  const Span* SpanOf(int32_t row) const {
    if (row < first_row_ || row >= first_row_ + static_cast<int64_t>(spans_.size())) {
      return nullptr;
    }
    return &spans_[static_cast<size_t>(row - first_row_)];
  }
  int32_t first_row_ = 0;
  std::vector<Span> spans_;
};

}  // namespace krvcore::model

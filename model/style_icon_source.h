#pragma once

#include <memory>

#include "model/style_id.h"

class KRVModelStyleIcon;

namespace krvcore::model {

// What a label element asks of a style table: the icon of the style a styling ID has at a tile
// zoom. The style tables of the tile pipeline answer it; the model does not see them.
class StyleIconSource {
 public:
  virtual ~StyleIconSource() = default;
  // Null when the table has no style there or the style has no icon.
  virtual std::shared_ptr<KRVModelStyleIcon> styleIconForStylingID(const StyleID& stylingID,
                                                                   int zoomLevel) const = 0;
};

}  // namespace krvcore::model

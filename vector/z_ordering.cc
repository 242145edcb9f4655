/*
 * Prints the two order keys for debugging and builds each feature's draw-order key from its style,
 * looked up in the style table at the tile's zoom.
 */
#include "vector/z_ordering.h"

#include "base/class_name.h"
#include "base/string_printf.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"

namespace krvcore {
namespace vector {

std::string ZOrdering::StringValue() const {
  // The unsigned members print as signed, as the debug texts always have.
  return utils::krvutils::KRVx_StringPrintf(
      "<%s: Z=%d p=%d g=%d s=%d w=%d>", KRV_SHORT_CLASS_NAME().c_str(), zoom, plane, grade,
      static_cast<int32_t>(sublayer), static_cast<int32_t>(within_grade));
}

std::string PlaneGradeZOrdering::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: p=%d g=%d}>", KRV_SHORT_CLASS_NAME().c_str(),
                                            plane, grade);
}

namespace util {

// Only a reference to the style table is kept, so the table must outlive this object; the zoom is
// copied.
FeatureZOrdering::FeatureZOrdering(const KRVStyleTable& style_table, const KRVTileCoords& coords)
    : style_table_(style_table), zoom_(coords.zoom()) {}

ZOrdering FeatureZOrdering::KeyFor(const KRVFeature& feature) const {
  const std::shared_ptr<KRVModelStyle> style =
      style_table_.styleForStylingID(feature.stylingID(), zoom_);
  // A feature whose styling ID has no style at this zoom sits on plane 0, and sublayer is always 0
  // for features.
  return {zoom_, style ? style->zPlane() : 0, feature.renderOpInfo().zGrade(), 0,
          feature.renderOpInfo().zWithinGrade()};
}

}  // namespace util

}  // namespace vector
}  // namespace krvcore

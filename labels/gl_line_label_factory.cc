/*
 * Builds GL line labels from line-labelable features, using only the first label group of the
 * feature's line label. The anonymous helper looks up that group's style at the feature's zoom.
 * HasStyle accepts a feature only when that style has a text style or an icon. CreateLabel hands
 * the feature, its polyline and the params' camera, theme, resources and atlases to
 * GLLineLabel::CreateLabel, together with the same style.
 */
#include "labels/gl_line_label_factory.h"

#include "labels/gl_line_label.h"
#include "labels/labeling_params.h"
#include "tiles/line_label.h"
#include "tiles/model_style.h"
#include "vector/line_labelable_feature.h"

namespace krvcore {
namespace vector {

namespace {

std::shared_ptr<const KRVModelStyle> FirstGroupStyle(const LineLabelableFeature& feature) {
  if (!feature.feature() || feature.line_label().labelGroups().empty()) return nullptr;
  return GLLineLabel::StyleForLineLabel(feature.line_label().labelGroups().front(),
                                        feature.style_table().get(), feature.zoom());
}

}  // namespace

bool GLLineLabelFactory::HasStyle(const LineLabelableFeature& feature,
                                  const LabelingParams& /*params*/) const {
  const std::shared_ptr<const KRVModelStyle> style = FirstGroupStyle(feature);
  return style && (style->hasTextStyle() || style->hasIcon());
}

base::reffed_ptr<GLLabel> GLLineLabelFactory::CreateLabel(
    const std::shared_ptr<LineLabelableFeature>& feature, const LabelingParams& params,
    float min_zoom, const std::shared_ptr<platform::RunLoop>& thread) {
  // These are the same guards as FirstGroupStyle, plus a null feature pointer, so a feature with
  // no underlying feature or no groups gets null and never reaches GLLineLabel::CreateLabel.
  if (!feature || !feature->feature() || feature->line_label().labelGroups().empty()) {
    return nullptr;
  }
  const KRVLineLabel& line_label = feature->line_label();
  return GLLineLabel::CreateLabel(
      feature, feature->style_table(), feature->zoom(), line_label,
      line_label.labelGroups().front(), feature->polyline(), params.camera, params.theme,
      params.min_icon_height_for_scaling_px, params.server_resource_manager, params.atlases,
      params.spotlight_params, min_zoom, FirstGroupStyle(*feature), line_label.canFlip(), thread);
}

}  // namespace vector
}  // namespace krvcore

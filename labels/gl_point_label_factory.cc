/*
 * Adapts a point-of-interest feature into a GL point label: it unpacks the feature's style table,
 * zoom, tile type, POI and pass IDs, adds the job's labeling params, and hands all of them to
 * GLPointLabel::CreateLabel.
 */
#include "labels/gl_point_label_factory.h"

#include "labels/gl_point_label.h"
#include "labels/labeling_params.h"
#include "vector/poi_labelable_feature.h"

namespace krvcore {
namespace vector {

base::reffed_ptr<GLLabel> GLPointLabelFactory::CreateLabel(
    const std::shared_ptr<POILabelableFeature>& feature, const LabelingParams& params,
    float min_zoom, const std::shared_ptr<platform::RunLoop>& thread) {
  // Without a feature, or with one lacking an underlying feature, there is no label.
  if (!feature || !feature->feature()) return nullptr;
  return GLPointLabel::CreateLabel(
      feature, feature->style_table(), feature->zoom(), feature->tile_type().get(), feature->poi(),
      params.camera, params.theme, params.min_icon_height_for_scaling_px,
      params.server_resource_manager, params.atlases, feature->background_pass(),
      feature->icon_pass(), feature->text_strokes_pass(), feature->text_outlines_pass(),
      params.spotlight_params, min_zoom, thread);
}

}  // namespace vector
}  // namespace krvcore

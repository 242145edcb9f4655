#pragma once

#include "labels/label_factories.h"

namespace krvcore {
namespace vector {

// Makes the labels of points of interest as GL point labels, with the job's camera, theme,
// resources and spotlight options.
class GLPointLabelFactory : public PointLabelFactory {
 public:
  base::reffed_ptr<GLLabel> CreateLabel(const std::shared_ptr<POILabelableFeature>& feature,
                                        const LabelingParams& params, float min_zoom,
                                        const std::shared_ptr<platform::RunLoop>& thread) override;

 protected:
  ~GLPointLabelFactory() override = default;
};

}  // namespace vector
}  // namespace krvcore

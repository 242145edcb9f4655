#pragma once

#include "labels/label_factories.h"

namespace krvcore {
namespace vector {

// Makes the labels of road and line names as GL line labels, with the job's camera, theme,
// resources and the style of the line label's first group.
class GLLineLabelFactory : public LineLabelFactory {
 public:
  bool HasStyle(const LineLabelableFeature& feature, const LabelingParams& params) const override;
  base::reffed_ptr<GLLabel> CreateLabel(const std::shared_ptr<LineLabelableFeature>& feature,
                                        const LabelingParams& params, float min_zoom,
                                        const std::shared_ptr<platform::RunLoop>& thread) override;

 protected:
  ~GLLineLabelFactory() override = default;
};

}  // namespace vector
}  // namespace krvcore

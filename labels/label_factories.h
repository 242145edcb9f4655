#pragma once

#include <memory>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"

namespace platform {
class RunLoop;
}

namespace krvcore {
namespace vector {

class GLLabel;
class LabelingParams;
class LineLabelableFeature;
class POILabelableFeature;

// How the labeller makes the label of a point of interest. The point label kind implements it.
class PointLabelFactory : public base::ReferenceCounted {
 public:
  // Null when no label can be made.
  virtual base::reffed_ptr<GLLabel> CreateLabel(
      const std::shared_ptr<POILabelableFeature>& feature, const LabelingParams& params,
      float min_zoom, const std::shared_ptr<platform::RunLoop>& thread) = 0;

 protected:
  ~PointLabelFactory() override = default;
};

// How the labeller makes the label of one line of a line label. The line label kind implements
// it.
class LineLabelFactory : public base::ReferenceCounted {
 public:
  // Whether the line's style at the feature's zoom has a text style or an icon.
  virtual bool HasStyle(const LineLabelableFeature& feature,
                        const LabelingParams& params) const = 0;
  virtual base::reffed_ptr<GLLabel> CreateLabel(
      const std::shared_ptr<LineLabelableFeature>& feature, const LabelingParams& params,
      float min_zoom, const std::shared_ptr<platform::RunLoop>& thread) = 0;

 protected:
  ~LineLabelFactory() override = default;
};

}  // namespace vector
}  // namespace krvcore

#pragma once

#include <vector>

#include "base/reffed_ptr.h"
#include "labels/gl_label.h"

namespace krvcore {
namespace renderer {
class Behavior;
}
namespace vector {

// What a labelling behaviour drives its label renderer through.
class LabelRendererBase {
 public:
  virtual ~LabelRendererBase() = default;
  // The per-frame step; true while anything is still changing.
  virtual bool PrepareToDraw(bool camera_changed, GLLabel::RenderingFlags flags) = 0;
  virtual void AddLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) = 0;
  virtual void RemoveLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) = 0;
  virtual void RemoveLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) = 0;
  virtual void SetActiveBehavior(const renderer::Behavior* behavior) = 0;
};

}  // namespace vector
}  // namespace krvcore

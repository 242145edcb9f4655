#pragma once

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/gl_label.h"

namespace krvcore {
namespace vector {

// What the label renderer drives every text and icon batch through. A batch draws the text or
// icons of many labels with shared entities; a label it takes stops drawing those itself.
class GLBaseLabelBatch : public base::ReferenceCounted {
 public:
  // Drawn from the next PrepareToDraw on.
  virtual void AddLabel(const base::reffed_ptr<GLLabel>& label) = 0;
  // False when the batch does not hold the label.
  virtual bool RemoveLabel(const base::reffed_ptr<GLLabel>& label) = 0;
  virtual bool CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const = 0;
  // Applies the pending changes and keeps the entities current; true when anything drawn
  // changed.
  virtual bool PrepareToDraw(renderer::EntityRenderer* renderer,
                             const base::reffed_ptr<Camera>& camera, bool camera_changed,
                             GLLabel::RenderingFlags flags, const renderer::Behavior* behavior) = 0;
  // Every vertex coordinate must be written again (the camera jumped across the antimeridian).
  virtual void InvalidateAllLabelCoordinates() = 0;
  virtual void RemoveNonRenderableLabels() = 0;

 protected:
  ~GLBaseLabelBatch() override = default;
};

}  // namespace vector
}  // namespace krvcore

#pragma once

#include <set>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/gl_label.h"

namespace krvcore {
namespace vector {

// Lets a client restyle labels on the rendering thread: the label renderer hands it the labels
// just added, and all its labels whenever ShouldUpdate answers true.
class LabelUpdateDelegate : public base::ReferenceCounted {
 public:
  virtual bool ShouldUpdate() const = 0;
  virtual void UpdateLabels(const std::set<base::reffed_ptr<GLLabel>>& labels) const = 0;
  virtual void UpdateLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) const = 0;

 protected:
  ~LabelUpdateDelegate() override = default;
};

}  // namespace vector
}  // namespace krvcore

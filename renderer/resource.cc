/*
 * Keeps a Resource's use count: the step from 0 to 1 asks WillStartUsingResource and undoes the
 * count on refusal, and the step from 1 to 0 calls DidStopUsingResource.
 */
#include "renderer/resource.h"

#include "base/internal_report.h"

namespace krvcore {
namespace renderer {

bool Resource::UsingRef() {
  if (use_count_++ == 0 && !WillStartUsingResource()) {
    use_count_ = 0;
    return false;
  }
  return true;
}

void Resource::UsingUnref() {
  if (use_count_ == 0) {
    KRV_REPORT_ERROR_INTERNAL("Released a use of resource '%s' that was not in use.",
                              name_.c_str());
    return;
  }
  if (--use_count_ == 0) DidStopUsingResource();
}

}  // namespace renderer
}  // namespace krvcore

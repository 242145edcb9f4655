#pragma once

#include <memory>

#include "base/engine_mutex.h"
#include "platform/foundation/run_loop.h"

class KRVServerResource;

namespace krvcore {
namespace vector {
class GLLabelGroup;
}
}  // namespace krvcore

// The target of a label group's icon fetches. A fetch callback holds the wrapper weakly and
// hands the resource to the group on the group's own thread; a group that is gone by then has
// cleared the wrapper's pointer, so the callback does nothing.
class KRVGLLabelGroupWrapper : public std::enable_shared_from_this<KRVGLLabelGroupWrapper> {
 public:
  KRVGLLabelGroupWrapper(krvcore::vector::GLLabelGroup* labelGroup,
                         std::shared_ptr<platform::RunLoop> thread);
  KRVGLLabelGroupWrapper(const KRVGLLabelGroupWrapper&) = delete;
  KRVGLLabelGroupWrapper& operator=(const KRVGLLabelGroupWrapper&) = delete;

  // Any thread.
  void handleResource(std::shared_ptr<KRVServerResource> resource);
  void resetLabelGroup();

 private:
  void deliverResource(const std::shared_ptr<KRVServerResource>& resource);

  krvcore::vector::GLLabelGroup* labelGroup_;
  const std::shared_ptr<platform::RunLoop> thread_;
  krvcore::base::KRVx_Mutex labelGroupMutex_;
};

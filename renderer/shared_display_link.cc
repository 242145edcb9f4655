#include "renderer/shared_display_link.h"

#include <mutex>

#include "platform/foundation/run_loop.h"

std::shared_ptr<KRVDisplayLink> KRVSharedDisplayLink() {
  static std::mutex mutex;
  // Never destroyed: views may still tick while static objects are torn down at exit.
  static auto* shared = new std::shared_ptr<KRVDisplayLink>();
  std::lock_guard lock(mutex);
  if (!*shared) *shared = KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  return *shared;
}

#include "platform/gl/gl_driver_lock.h"

#include <mutex>

namespace platform {
namespace {

// Never destroyed: threads may still draw or upload while the process exits.
std::recursive_mutex& DriverMutex() {
  static auto* mutex = new std::recursive_mutex();
  return *mutex;
}

}  // namespace

GLDriverLock::GLDriverLock() { DriverMutex().lock(); }

GLDriverLock::~GLDriverLock() { DriverMutex().unlock(); }

}  // namespace platform

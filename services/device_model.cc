/*
 * Caches uname's machine field once per process; a failed uname caches an empty string.
 */
#include "services/device_model.h"

#include <sys/utsname.h>

const std::string& YQPDeviceModel() {
  static const std::string model = [] {
    struct utsname name {};
    if (uname(&name) != 0) return std::string();
    return std::string(name.machine);
  }();
  return model;
}

/*
 * Reads the device model name from the platform's current device.
 */
#include "services/system_info.h"

#include "platform/foundation/device.h"

std::string KRVSystemInfo::deviceModel() { return platform::Device::current()->model(); }

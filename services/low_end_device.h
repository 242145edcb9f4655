#pragma once

#include <string_view>

namespace krvsdk {

// Whether the hardware model names a device the map treats as low-end (it caps the frame rate
// at 30 there): the model starts with one of the list's prefixes.
bool IsLowEndDevice(std::string_view hardwareModel);

// The same question for the device the host describes in the platform's device facts.
bool IsCurrentDeviceLowEnd();

}  // namespace krvsdk

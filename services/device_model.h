#pragma once

#include <string>

// The hardware model string of the machine for the usage-log client info (the kernel's machine
// name, for example "x86_64"), not a marketing name. Computed once per process.
const std::string& YQPDeviceModel();

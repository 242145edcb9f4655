/*
 * Checks the low-end verdict twice: against a table of model names, and through the host's device
 * facts, where a model that has been set replaces the default until reset restores it.
 */
#include "services/low_end_device.h"

#include <doctest/doctest.h>

#include "platform/foundation/device.h"
#include "services/system_info.h"

TEST_CASE("Low-end devices are known by their model prefix") {
  struct Case {
    const char* model;
    bool lowEnd;
  };
  const Case cases[] = {
      {"iPhone5,2", false}, {"iPhone5,3", true},  {"iPhone5,4", true}, {"iPhone4,1", true},
      {"iPhone6,1", false}, {"iPad2,1", true},    {"iPad5,1", false},  {"iPod5,1", true},
      {"iPod7,1", false},   {"iPhone1", false},   {"", false},         {"Linux", false},
  };
  for (const Case& c : cases) {
    // CAPTURE puts the model into any failure report, so a failing table row can be told from the
    // others.
    CAPTURE(c.model);
    CHECK(krvsdk::IsLowEndDevice(c.model) == c.lowEnd);
  }
}

TEST_CASE("The device model comes from the host's device facts") {
  auto device = platform::Device::current();
  // Before any model is set, the device facts report "Linux", which matches no low-end prefix.
  CHECK(KRVSystemInfo::deviceModel() == "Linux");
  CHECK_FALSE(krvsdk::IsCurrentDeviceLowEnd());
  device->setModel("iPad3,4");
  CHECK(KRVSystemInfo::deviceModel() == "iPad3,4");
  CHECK(krvsdk::IsCurrentDeviceLowEnd());
  // Resetting keeps the set model out of later tests that read the device facts.
  device->reset();
}

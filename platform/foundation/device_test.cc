/*
 * Tests Device::current() against its defaults, the setters' argument checks, version comparison
 * and the orientation notification. Each case holds a guard whose destructor calls reset(), so the
 * shared device is back at its defaults for later cases even when a check fails or throws.
 */
#include "platform/foundation/device.h"

#include <doctest/doctest.h>

#include <limits>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"

namespace platform {

TEST_CASE("device facts default to a phone and follow the host") {
  auto device = Device::current();
  struct Reset {
    ~Reset() { Device::current()->reset(); }
  } reset;

  CHECK(device->userInterfaceIdiom() == UserInterfaceIdiom::Phone);
  CHECK(device->screenScale() == 2.0);
  CHECK(device->screenWidth() == 375);
  CHECK(device->screenHeight() == 667);
  CHECK_FALSE(device->model().empty());

  device->setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
  device->setScreenScale(3.0);
  device->setScreenSize(1024, 768);
  device->setModel("Desk");
  CHECK(static_cast<int>(device->userInterfaceIdiom()) == 1);
  CHECK(device->screenScale() == 3.0);
  CHECK(device->screenWidth() == 1024);
  CHECK(device->model() == "Desk");

  // Zero and NaN scales, a negative size and a negative version part must each throw.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CHECK_THROWS_AS(device->setScreenScale(0), Exception);
  CHECK_THROWS_AS(device->setScreenScale(nan), Exception);
  CHECK_THROWS_AS(device->setScreenSize(-1, 10), Exception);
  CHECK_THROWS_AS(device->setOperatingSystemVersion({9, -1, 0}), Exception);
  // A rejected setter leaves the earlier value, 3.0, in place.
  CHECK(device->screenScale() == 3.0);
}

TEST_CASE("orientation changes are posted once per change") {
  auto device = Device::current();
  struct Reset {
    ~Reset() { Device::current()->reset(); }
  } reset;
  auto center = NotificationCenter::defaultCenter();
  std::vector<DeviceOrientation> seen;
  // The observer is registered with this device as its object, so posts about other objects do not
  // reach it.
  const NotificationObserverToken token =
      center->addObserver(std::string(kDeviceOrientationDidChangeNotification), device.get(),
                          nullptr, [&](const Notification& n) {
                            CHECK(n.object.get() == device.get());
                            // Observers read the new orientation.
                            seen.push_back(Device::current()->orientation());
                          });
  CHECK(device->orientation() == DeviceOrientation::Unknown);
  device->setOrientation(DeviceOrientation::LandscapeLeft);
  // Setting the same orientation again must post nothing, so only two entries are expected.
  device->setOrientation(DeviceOrientation::LandscapeLeft);
  device->setOrientation(DeviceOrientation::FaceUp);
  // The observer is removed before the locals it captures by reference go out of scope.
  center->removeObserver(token);
  CHECK(seen == std::vector<DeviceOrientation>{DeviceOrientation::LandscapeLeft,
                                               DeviceOrientation::FaceUp});
  device->reset();
  CHECK(device->orientation() == DeviceOrientation::Unknown);
}

TEST_CASE("operating system version comparisons") {
  auto device = Device::current();
  struct Reset {
    ~Reset() { Device::current()->reset(); }
  } reset;
  device->setOperatingSystemVersion({9, 3, 1});
  struct Case {
    OperatingSystemVersion asked;
    bool atLeast;
  };
  // Against 9.3.1, lower or equal versions pass and a higher patch, minor or major fails; 9.2.99
  // passing shows that minor outranks patch.
  const Case cases[] = {
      {{8, 0, 0}, true},  {{9, 3, 0}, true},   {{9, 3, 1}, true},  {{9, 3, 2}, false},
      {{9, 4, 0}, false}, {{10, 0, 0}, false}, {{9, 2, 99}, true},
  };
  for (const auto& c : cases) {
    CAPTURE(c.asked.majorVersion);
    CAPTURE(c.asked.minorVersion);
    CAPTURE(c.asked.patchVersion);
    CHECK(device->isOperatingSystemAtLeastVersion(c.asked) == c.atLeast);
  }
}

}  // namespace platform

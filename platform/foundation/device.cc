/*
 * Holds the host-set device facts in one shared Device; every read and write takes the same mutex,
 * so any thread sees whole values. Setters check their arguments before taking the lock and throw
 * Exception on bad input, which leaves the stored value as it was. Only an orientation change
 * posts a notification, and it does so after the lock is released.
 */
#include "platform/foundation/device.h"

#include <cmath>

#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"

namespace platform {

std::shared_ptr<Device> Device::current() {
  // The shared pointer is allocated once and never deleted, so every caller gets the same Device
  // and current() still works during static destruction at exit.
  static auto* device = new std::shared_ptr<Device>(std::make_shared<Device>());
  return *device;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const {
  std::lock_guard lock(mutex_);
  return idiom_;
}

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
  std::lock_guard lock(mutex_);
  idiom_ = idiom;
}

std::string Device::model() const {
  std::lock_guard lock(mutex_);
  return model_;
}

void Device::setModel(std::string model) {
  std::lock_guard lock(mutex_);
  model_ = std::move(model);
}

OperatingSystemVersion Device::operatingSystemVersion() const {
  std::lock_guard lock(mutex_);
  return version_;
}

void Device::setOperatingSystemVersion(OperatingSystemVersion version) {
  if (version.majorVersion < 0 || version.minorVersion < 0 || version.patchVersion < 0) {
    throw Exception(kInvalidArgumentException, "version components cannot be negative");
  }
  std::lock_guard lock(mutex_);
  version_ = version;
}

// Compares lexicographically by major, minor and patch through the defaulted <=>: 9.3.1 is at
// least 9.2.99 because a minor of 3 beats 2.
bool Device::isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const {
  return operatingSystemVersion() >= version;
}

double Device::screenScale() const {
  std::lock_guard lock(mutex_);
  return scale_;
}

void Device::setScreenScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) {
    throw Exception(kInvalidArgumentException, "the screen scale must be finite and above 0");
  }
  std::lock_guard lock(mutex_);
  scale_ = scale;
}

double Device::screenWidth() const {
  std::lock_guard lock(mutex_);
  return width_;
}

double Device::screenHeight() const {
  std::lock_guard lock(mutex_);
  return height_;
}

void Device::setScreenSize(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0) {
    throw Exception(kInvalidArgumentException, "the screen size must be finite and not negative");
  }
  std::lock_guard lock(mutex_);
  width_ = width;
  height_ = height;
}

DeviceOrientation Device::orientation() const {
  std::lock_guard lock(mutex_);
  return orientation_;
}

void Device::setOrientation(DeviceOrientation orientation) {
  {
    std::lock_guard lock(mutex_);
    // An equal orientation returns before posting, so repeats post nothing.
    if (orientation_ == orientation) return;
    orientation_ = orientation;
  }
  // Observers may read the device again, so the lock is not held while they run.
  NotificationCenter::defaultCenter()->post(kDeviceOrientationDidChangeNotification,
                                            shared_from_this());
}

// Restores the same values as the member initializers, so the two must be kept alike.
void Device::reset() {
  std::lock_guard lock(mutex_);
  orientation_ = DeviceOrientation::Unknown;
  idiom_ = UserInterfaceIdiom::Phone;
  model_ = "Linux";
  version_ = {11, 0, 0};
  scale_ = 2.0;
  width_ = 375;
  height_ = 667;
}

}  // namespace platform

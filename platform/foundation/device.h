#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

enum class UserInterfaceIdiom : int { Phone = 0, Pad = 1 };

// How the device is held.
enum class DeviceOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

inline constexpr const char kDeviceOrientationDidChangeNotification[] =
    "DeviceOrientationDidChangeNotification";

struct OperatingSystemVersion {
  int64_t majorVersion = 0;
  int64_t minorVersion = 0;
  int64_t patchVersion = 0;

  auto operator<=>(const OperatingSystemVersion&) const = default;
};

// Facts about the device the host runs on, which the host sets (a desktop host describes the
// screen its window is on). Defaults describe a phone with a 375 × 667 point screen at scale
// 2.0 and operating-system version 11.0.0, the platform level the SDK is written for. Readable
// and settable from any thread.
class Device : public std::enable_shared_from_this<Device> {
 public:
  static std::shared_ptr<Device> current();

  UserInterfaceIdiom userInterfaceIdiom() const;
  void setUserInterfaceIdiom(UserInterfaceIdiom idiom);

  // The model text, "Linux" unless the host says otherwise.
  std::string model() const;
  void setModel(std::string model);

  OperatingSystemVersion operatingSystemVersion() const;
  // Raises "NSInvalidArgumentException" for a negative component.
  void setOperatingSystemVersion(OperatingSystemVersion version);
  bool isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const;

  // Pixels per point of the main screen. Raises "NSInvalidArgumentException" unless finite and
  // above 0.
  double screenScale() const;
  void setScreenScale(double scale);

  // The main screen's size in points. Raises "NSInvalidArgumentException" unless both are
  // finite and not negative.
  double screenWidth() const;
  double screenHeight() const;
  void setScreenSize(double width, double height);

  // Starts unknown. A change posts "DeviceOrientationDidChangeNotification" (device as object)
  // on the calling thread; setting the orientation it already has posts nothing.
  DeviceOrientation orientation() const;
  void setOrientation(DeviceOrientation orientation);

  // Back to the defaults (for tests that changed the facts); posts nothing.
  void reset();

 private:
  mutable std::mutex mutex_;
  UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
  std::string model_ = "Linux";
  OperatingSystemVersion version_{11, 0, 0};
  double scale_ = 2.0;
  double width_ = 375;
  double height_ = 667;
  DeviceOrientation orientation_ = DeviceOrientation::Unknown;
};

// Sets the main screen's scale for as long as it lives and puts the previous one back (tests
// that want images of one pixel a point).
class ScreenScaleScope {
 public:
  explicit ScreenScaleScope(double scale) : previous_(Device::current()->screenScale()) {
    Device::current()->setScreenScale(scale);
  }
  ~ScreenScaleScope() { Device::current()->setScreenScale(previous_); }
  ScreenScaleScope(const ScreenScaleScope&) = delete;
  ScreenScaleScope& operator=(const ScreenScaleScope&) = delete;

 private:
  double previous_;
};

}  // namespace platform

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

enum class UserInterfaceIdiom : int { Phone = 0, Pad = 1 };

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
class Device {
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

  // Back to the defaults (for tests that changed the facts).
  void reset();

 private:
  mutable std::mutex mutex_;
  UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
  std::string model_ = "Linux";
  OperatingSystemVersion version_{11, 0, 0};
  double scale_ = 2.0;
  double width_ = 375;
  double height_ = 667;
};

}  // namespace platform

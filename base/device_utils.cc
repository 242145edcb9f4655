/*
 * Answers device questions from platform device, bundle and application facts. The idiom, the
 * app-extension answer and the version thresholds are cached in function-local statics, while the
 * background state is read on each call. A testable version check can be steered by a fake version
 * held in three atomics.
 */
#include "base/device_utils.h"

#include <atomic>

#include "base/app_groups.h"
#include "base/test_probe.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/user_defaults.h"

namespace {

bool IsPad() {
  static const bool pad =
      platform::Device::current()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
  return pad;
}

bool AtLeast(int64_t major, int64_t minor, int64_t patch) {
  return platform::Device::current()->isOperatingSystemAtLeastVersion({major, minor, patch});
}

// A major below 1 means no fake is set; the reset puts all three back to -1.
std::atomic<int64_t> g_fake_major{-1}, g_fake_minor{-1}, g_fake_patch{-1};

}  // namespace

bool KRVIsiPadIdiom() { return IsPad(); }
bool KRVIsiPhoneIdiom() { return !IsPad(); }
bool KRVNeedFullCopyrights() { return IsPad(); }

bool KRVIsLandscapeOrientation(int64_t orientation) { return orientation == 3 || orientation == 4; }
bool KRVIsLandscapePhoneOrientation(int64_t orientation) {
  return KRVIsLandscapeOrientation(orientation) && !IsPad();
}
bool KRVIsLandscapeiPadOrientation(int64_t orientation) {
  return KRVIsLandscapeOrientation(orientation) && IsPad();
}

uint64_t KRVSupportedInterfaceOrientations() { return IsPad() ? 30 : 26; }
uint64_t KRVSupportedInterfaceOrientationsPhonePortrait() { return IsPad() ? 30 : 2; }

double KRVScreenScale() {
  // A negative value marks the scale as not yet read, so the first call asks the device and later
  // calls return the stored value.
  static std::atomic<double> cached{-1.0};
  double scale = cached.load();
  if (scale < 0) {
    scale = platform::Device::current()->screenScale();
    cached.store(scale);
  }
  return scale;
}

bool KRVIsApplicationInBackground() { return platform::Application::shared()->isInBackground(); }

bool KRVIsAppExtension() {
  static const bool answer =
      platform::Bundle::mainBundle()->bundlePath().find(".appex") != std::string::npos;
  return answer;
}

std::shared_ptr<platform::TelephonyNetworkInfo> KRVEternalTelephonyInfo() { return nullptr; }

bool KRVHasSetNeedsStatusBarAppearanceUpdate() { return true; }

bool KRVIsIOS8OrLater() {
  static const bool answer = AtLeast(8, 0, 0);
  return answer;
}
bool KRVIsIOS82OrLater() {
  static const bool answer = AtLeast(8, 2, 0);
  return answer;
}
bool KRVIsIOS8Before802() {
  // True from 8.0.0 up to, but not including, 8.0.2.
  static const bool answer = AtLeast(8, 0, 0) && !AtLeast(8, 0, 2);
  return answer;
}
bool KRVIsIOS9OrLater() {
  static const bool answer = AtLeast(9, 0, 0);
  return answer;
}
bool KRVIsIOS93OrLaterBefore932() {
  static const bool answer = AtLeast(9, 3, 0) && !AtLeast(9, 3, 2);
  return answer;
}
bool KRVIsIOS10OrLater() {
  static const bool answer = AtLeast(10, 0, 0);
  return answer;
}
bool KRVIsIOS102OrLater() {
  static const bool answer = AtLeast(10, 2, 0);
  return answer;
}

bool KRVIsIOS10OrLaterTestable() {
  const int64_t major = g_fake_major.load();
  // Outside tests, or with no fake major, the platform answers. A fake 9.4.0 gives false at the
  // major, 10.1.0 gives true at the minor, and 10.0.0 reaches the patch check and gives true.
  if (KRVx_TVCSIsTesting() && major > 0) {
    if (major != 10) return major > 10;
    const int64_t minor = g_fake_minor.load();
    if (minor != 0) return minor > 0;
    return g_fake_patch.load() >= 0;
  }
  return AtLeast(10, 0, 0);
}

void KRVSetFakeIOSVersionForTesting(int64_t major, int64_t minor, int64_t patch) {
  g_fake_major = major;
  g_fake_minor = minor;
  g_fake_patch = patch;
}

void KRVResetFakeIOSVersionForTesting() { KRVSetFakeIOSVersionForTesting(-1, -1, -1); }

bool KRVx_IsLocationServiceStatusAvailable(int64_t status) {
  // Status 4 counts only on version 8 or later, using the cached threshold.
  return status == 3 || (status == 4 && KRVIsIOS8OrLater());
}

std::shared_ptr<platform::UserDefaults> KRVx_orvaneCommonDefaults() {
  // The group name is read at each call, so a name set later through KRVx_YQPAppGroups applies to
  // later defaults objects.
  return std::make_shared<platform::UserDefaults>(KRVx_YQPAppGroups::sharedAppGroupName());
}

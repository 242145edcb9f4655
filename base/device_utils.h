#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class UserDefaults;
// Carrier facts of a phone's cellular radio; the platform has none to give, so the type is only
// named for the answer below.
class TelephonyNetworkInfo;
}  // namespace platform

// Device, screen, orientation and operating-system questions, answered from the platform's
// device facts.
bool KRVIsiPadIdiom();
bool KRVIsiPhoneIdiom();
// Full copyright texts on pads.
bool KRVNeedFullCopyrights();
// Interface orientations: 1 portrait, 2 upside down, 3 and 4 landscape.
bool KRVIsLandscapeOrientation(int64_t orientation);
bool KRVIsLandscapePhoneOrientation(int64_t orientation);
bool KRVIsLandscapeiPadOrientation(int64_t orientation);
// Orientation masks: 30 on pads, 26 on phones (all but upside down); 2 for phones portrait-only.
uint64_t KRVSupportedInterfaceOrientations();
uint64_t KRVSupportedInterfaceOrientationsPhonePortrait();
double KRVScreenScale();
bool KRVIsApplicationInBackground();
// Whether the process is an app extension: its main bundle's path contains ".appex". Decided
// once per process.
bool KRVIsAppExtension();
// The shared carrier information; always null, since no carrier facts are read.
std::shared_ptr<platform::TelephonyNetworkInfo> KRVEternalTelephonyInfo();
// Whether a view controller can ask for its status bar appearance to be updated: always.
bool KRVHasSetNeedsStatusBarAppearanceUpdate();

// Operating-system version thresholds, each decided once per process.
bool KRVIsIOS8OrLater();
bool KRVIsIOS82OrLater();
bool KRVIsIOS8Before802();
bool KRVIsIOS9OrLater();
bool KRVIsIOS93OrLaterBefore932();
bool KRVIsIOS10OrLater();
bool KRVIsIOS102OrLater();
// Not cached: under tests a fake version (set below) takes the platform's place.
bool KRVIsIOS10OrLaterTestable();
void KRVSetFakeIOSVersionForTesting(int64_t major, int64_t minor, int64_t patch);
void KRVResetFakeIOSVersionForTesting();

// Location authorisation status 3 (always) counts, and 4 (when in use) from version 8 on.
bool KRVx_IsLocationServiceStatusAvailable(int64_t status);

// A new defaults object for the suite of the shared application group.
std::shared_ptr<platform::UserDefaults> KRVx_orvaneCommonDefaults();

/*
 * Builds the immutable client description from the caller's languages, token bits, channel and
 * optional versions, and fills the rest from the running device and main bundle at construction.
 * create refuses invalid input before the constructor runs. The private Passkey lets only this
 * class supply the first constructor argument, yet make_shared can still call the public
 * constructor. Two helpers read the bundle's CFBundleVersion and format the operating system
 * version.
 */
#include "services/braid_client_description.h"

#include "base/display_info.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/text.h"
#include "services/system_info.h"

namespace {

std::string ApplicationVersion() {
  std::shared_ptr<platform::Bundle> bundle = platform::Bundle::mainBundle();
  // No main bundle, or no CFBundleVersion key, gives an empty version instead of failing.
  if (!bundle) return std::string();
  auto found = bundle->infoDictionary().find("CFBundleVersion");
  return found == bundle->infoDictionary().end() ? std::string() : found->second.stringValue();
}

std::string OperatingSystemVersionText() {
  const platform::OperatingSystemVersion v = platform::Device::current()->operatingSystemVersion();
  // Major and minor always appear, and the patch is appended only when nonzero. So 11.0.0 gives
  // "11.0" and 11.2.5 gives "11.2.5".
  std::string text = platform::StringPrintf("%lld.%lld", static_cast<long long>(v.majorVersion),
                                            static_cast<long long>(v.minorVersion));
  if (v.patchVersion != 0)
    text += platform::StringPrintf(".%lld", static_cast<long long>(v.patchVersion));
  return text;
}

}  // namespace

std::shared_ptr<const KRVBRAIDClientDescription> KRVBRAIDClientDescription::create(
    const std::vector<std::string>& languages, uint32_t enabledPXHTokens,
    const std::string& distributionChannel, const std::optional<std::string>& sdkVersion,
    const std::optional<std::string>& coreVersion) {
  const uint32_t both = kKRVBRAIDClientTokenCrumbet | kKRVBRAIDClientTokenBrindle;
  // Masking with both bits refuses a value of 3 while 1 or 2 pass; bits other than these two are
  // not checked.
  if ((enabledPXHTokens & both) == both) return nullptr;
  // Only the first language is kept; any later entries are dropped.
  if (languages.empty() || languages.front().empty() || distributionChannel.empty()) {
    return nullptr;
  }
  return std::make_shared<const KRVBRAIDClientDescription>(
      Passkey{}, languages.front(), enabledPXHTokens, distributionChannel, sdkVersion, coreVersion);
}

KRVBRAIDClientDescription::KRVBRAIDClientDescription(Passkey, std::string firstLanguage,
                                                     uint32_t enabledPXHTokens,
                                                     std::string distributionChannel,
                                                     const std::optional<std::string>& sdkVersion,
                                                     const std::optional<std::string>& coreVersion)
    : firstLanguage_(std::move(firstLanguage)),
      enabledPXHTokens_(enabledPXHTokens),
      distributionChannel_(std::move(distributionChannel)),
      platformID_("ios:" + KRVSystemInfo::deviceModel()),
      osVersion_(OperatingSystemVersionText()),
      screenDensity_(krvcore::system::DisplayInfo::ClientPropertiesScreenPixelDensity()),
      screenScale_(krvcore::system::DisplayInfo::ClientInformationIosScreenScale()) {
  std::shared_ptr<platform::Bundle> bundle = platform::Bundle::mainBundle();
  // A missing bundle or bundle identifier leaves bundleID empty.
  bundleID_ = bundle ? bundle->bundleIdentifier().value_or(std::string()) : std::string();
  const std::string applicationVersion = ApplicationVersion();
  // For example, sdk "2.2.30010" with core "4.27.0" makes the software version "2.2.30010", and
  // the bundle version moves to SDKAppVersion, possibly as an empty string. Without an SDK
  // version, the bundle version is the software version and both optionals stay empty.
  if (sdkVersion) {
    softwareVersion_ = *sdkVersion;
    basedOnPXHVersion_ = coreVersion;
    SDKAppVersion_ = applicationVersion;
  } else {
    softwareVersion_ = applicationVersion;
  }
}

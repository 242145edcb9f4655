#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Bits of enabledPXHTokens: the client uses the server's token (1) or the pseudonymous
// cookie (2); never both.
enum : uint32_t {
  kKRVBRAIDClientTokenCrumbet = 1u << 0,
  kKRVBRAIDClientTokenBrindle = 1u << 1,
};

// Who the client is, sent with every batch. Immutable: share it freely.
class KRVBRAIDClientDescription {
  struct Passkey {};

 public:
  // Null when both token bits are set, the first language is missing or empty, or the channel
  // is empty. With an SDK version, the software version is the SDK's and the application's own
  // version and the core version travel on their own.
  static std::shared_ptr<const KRVBRAIDClientDescription> create(
      const std::vector<std::string>& languages, uint32_t enabledPXHTokens,
      const std::string& distributionChannel,
      const std::optional<std::string>& sdkVersion = std::nullopt,
      const std::optional<std::string>& coreVersion = std::nullopt);

  KRVBRAIDClientDescription(Passkey, std::string firstLanguage, uint32_t enabledPXHTokens,
                            std::string distributionChannel,
                            const std::optional<std::string>& sdkVersion,
                            const std::optional<std::string>& coreVersion);

  const std::string& firstLanguage() const { return firstLanguage_; }
  uint32_t enabledPXHTokens() const { return enabledPXHTokens_; }
  const std::string& distributionChannel() const { return distributionChannel_; }
  // "ios:" and the device model, the form the servers know.
  const std::string& platformID() const { return platformID_; }
  const std::string& bundleID() const { return bundleID_; }
  const std::string& osVersion() const { return osVersion_; }
  const std::string& softwareVersion() const { return softwareVersion_; }
  const std::optional<std::string>& basedOnPXHVersion() const { return basedOnPXHVersion_; }
  const std::optional<std::string>& SDKAppVersion() const { return SDKAppVersion_; }
  int32_t screenDensity() const { return screenDensity_; }
  int32_t screenScale() const { return screenScale_; }

 private:
  std::string firstLanguage_;
  uint32_t enabledPXHTokens_;
  std::string distributionChannel_;
  std::string platformID_;
  std::string bundleID_;
  std::string osVersion_;
  std::string softwareVersion_;
  std::optional<std::string> basedOnPXHVersion_;
  std::optional<std::string> SDKAppVersion_;
  int32_t screenDensity_;
  int32_t screenScale_;
};

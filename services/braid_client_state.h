#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/user_defaults.h"
#include "services/cookie_store.h"

class KRVBRAIDClientState;
class KRVx_PXHClientPropertiesResponseProto;
class KRVx_PXHCrumbetTokenProto;

// Hears when the server hands out a new pseudonymous cookie.
class KRVBRAIDClientStateBrindleMonitor {
 public:
  virtual ~KRVBRAIDClientStateBrindleMonitor() = default;
  virtual void clientState(KRVBRAIDClientState& state,
                           const std::optional<std::string>& brindleCookieChanged) = 0;
};

// The state the server has handed out to this user — the user cookie, cohort, legal country,
// pseudonymous cookie and token — kept in the defaults so that it survives restarts. The
// cookie goes from 0 (none) to a value once and back only through clearPXHServerTokens. All
// fields are read and written under the state's lock.
class KRVBRAIDClientState {
 public:
  static constexpr const char kClientCohortKey[] = "KRVMapsUserClientCohort";
  static constexpr const char kLegalCountryKey[] = "kKRVMapsUserClientLegalCountry";
  static constexpr const char kBrindleCookieKey[] = "KRVMapsUserClientBrindleCookie";
  static constexpr const char kCrumbetTokenKey[] = "KRVMapsUserClientCrumbetToken";

  // The one state of the process, on the services' defaults.
  static std::shared_ptr<KRVBRAIDClientState> defaultState();

  // Without defaults nothing persists.
  explicit KRVBRAIDClientState(std::shared_ptr<platform::UserDefaults> defaults);
  // The same with the cookie record's key given (tests sign with keys of their own).
  KRVBRAIDClientState(std::shared_ptr<platform::UserDefaults> defaults, platform::Data cookieKey);

  uint64_t userCookie() const;
  std::string clientCohort() const;
  std::string legalCountry() const;
  std::shared_ptr<const KRVx_PXHCrumbetTokenProto> crumbetToken() const;
  std::optional<std::string> brindleCookie() const;

  // Takes a non-zero cookie only while there is none.
  void updateUserCookie(uint64_t cookie);
  // Stores (nothing removes) the pseudonymous cookie and tells the monitor, inside the lock.
  void setBrindleCookie(const std::optional<std::string>& cookie);
  // Takes what a client-properties response hands out; with skipUserState the cohort and the
  // token are left alone. A new pseudonymous cookie is told to the monitor outside the lock.
  void updateFromPXHClientPropertiesResponseProto(
      const KRVx_PXHClientPropertiesResponseProto& response, bool skipUserState);
  // Drops the token (bit 0 clear) and the pseudonymous cookie (bit 1 clear).
  void synchronizeToClientTokenOptions(uint32_t enabledPXHTokens);
  // Forgets the cookie, the legal country, the token and the pseudonymous cookie.
  void clearPXHServerTokens();

  std::shared_ptr<KRVBRAIDClientStateBrindleMonitor> brindleMonitor() const;
  void setBrindleMonitor(std::weak_ptr<KRVBRAIDClientStateBrindleMonitor> monitor);

 private:
  void load();
  void synchronizeToClientTokenOptionsLocked(uint32_t enabledPXHTokens);
  void setString(const char* key, const std::optional<std::string>& value);

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<platform::UserDefaults> defaults_;
  krvcore::braid::CookieStore cookieStore_;
  uint64_t userCookie_ = 0;
  std::string clientCohort_;
  std::string legalCountry_;
  std::shared_ptr<const KRVx_PXHCrumbetTokenProto> crumbetToken_;
  std::optional<std::string> brindleCookie_;
  std::weak_ptr<KRVBRAIDClientStateBrindleMonitor> brindleMonitor_;
};

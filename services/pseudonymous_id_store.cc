/*
 * Stores one identifier string under a fixed key in a shared user-defaults object and carries it
 * between HTTP responses and requests as a cookie. A process-wide atomic flag gates every
 * operation: before enable() reads give nullopt, and writes and request updates do nothing.
 * Responses feed setPseudonymousIDFromResponse, which saves through setPseudonymousID. Requests
 * are stamped by updateRequestWithPseudonymousID, which reads through pseudonymousID.
 */
#include "services/pseudonymous_id_store.h"

#include <atomic>

#include "base/app_groups.h"
#include "fetcher/http_cookie.h"
#include "platform/foundation/user_defaults.h"

namespace {
std::atomic<bool> gEnabled{false};
}  // namespace

void KRVx_YQPPseudonymousIDStore::enable() { gEnabled = true; }

bool KRVx_YQPPseudonymousIDStore::isEnabled() { return gEnabled; }

std::shared_ptr<KRVx_YQPPseudonymousIDStore> KRVx_YQPPseudonymousIDStore::sharedInstance() {
  // A function-local static, so the first caller creates the one store over the application
  // group's defaults, and that creation is thread-safe.
  static const auto instance = std::make_shared<KRVx_YQPPseudonymousIDStore>();
  return instance;
}

KRVx_YQPPseudonymousIDStore::KRVx_YQPPseudonymousIDStore()
    : KRVx_YQPPseudonymousIDStore(
          std::make_shared<platform::UserDefaults>(KRVx_YQPAppGroups::sharedAppGroupName())) {}

KRVx_YQPPseudonymousIDStore::KRVx_YQPPseudonymousIDStore(
    std::shared_ptr<platform::UserDefaults> sharedStorage)
    : sharedStorage_(std::move(sharedStorage)) {}

std::optional<std::string> KRVx_YQPPseudonymousIDStore::pseudonymousID() const {
  if (!isEnabled()) return std::nullopt;
  return sharedStorage_->stringForKey(kPseudonymousIDKey);
}

void KRVx_YQPPseudonymousIDStore::setPseudonymousID(const std::optional<std::string>& identifier) {
  if (!isEnabled()) return;
  if (identifier) {
    sharedStorage_->setString(kPseudonymousIDKey, *identifier);
  } else {
    sharedStorage_->removeObjectForKey(kPseudonymousIDKey);
  }
  // Runs after both setting and removing, so the shared defaults are flushed on every change.
  sharedStorage_->synchronize();
}

void KRVx_YQPPseudonymousIDStore::updateRequestWithPseudonymousID(
    platform::URLRequest& request) const {
  if (!isEnabled()) return;
  const std::string value = std::string(kCookieName) + "=" + pseudonymousID().value_or("");
  // A stored value that could split the header line is not sent at all.
  if (!platform::HTTPHeaderFields::isSafeValue(value)) return;
  request.headers.setValue("Cookie", value);
}

std::optional<std::string> KRVx_YQPPseudonymousIDStore::setPseudonymousIDFromResponse(
    const platform::HTTPURLResponse& response) {
  if (!isEnabled()) return std::nullopt;
  std::vector<std::string> setCookies;
  for (const auto& field : response.headers.fields()) {
    // Header names are compared without regard to ASCII case, so a lower-case "set-cookie" field
    // is collected too.
    if (platform::EqualsIgnoringASCIICase(field.first, "Set-Cookie")) {
      setCookies.push_back(field.second);
    }
  }
  for (const auto& cookie : HTTPCookie::cookiesWithSetCookieHeaders(setCookies, response.url)) {
    // Each matching cookie is stored and flushed in turn. When none matches, the stored identifier
    // is left as it was, and that is what gets answered.
    if (cookie.name == kCookieName) setPseudonymousID(cookie.value);
  }
  return pseudonymousID();
}

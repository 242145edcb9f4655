/*
 * Keeps the state the server hands this client in memory behind one recursive mutex, and mirrors
 * each change into the user defaults. load fills the fields once, at construction, from the
 * defaults and the cookie store. The getters copy a field out under the lock. The update methods
 * set the field, write or remove its defaults key through setString, then synchronize. The user
 * cookie lives in the cookie store rather than in a defaults key, and the pseudonymous-cookie
 * monitor is held only weakly.
 */
#include "services/braid_client_state.h"

#include "base/user_defaults.h"
#include "proto/messages/client_properties.pb.h"
#include "services/braid_client_description.h"

// The instance is created on the first call under std::call_once, so concurrent first callers all
// get the same one. The heap-held shared_ptr is never freed, so the state lasts until the process
// ends.
std::shared_ptr<KRVBRAIDClientState> KRVBRAIDClientState::defaultState() {
  static std::once_flag once;
  static std::shared_ptr<KRVBRAIDClientState>* state = nullptr;
  std::call_once(once, [] {
    state = new std::shared_ptr<KRVBRAIDClientState>(
        std::make_shared<KRVBRAIDClientState>(KRVUserDefaults::sharedUserDefaults()));
  });
  return *state;
}

// defaults_ is copied before defaults is moved into cookieStore_. That works only because
// defaults_ is declared before cookieStore_; reordering those two members would leave defaults_
// null.
KRVBRAIDClientState::KRVBRAIDClientState(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(defaults), cookieStore_(std::move(defaults)) {
  load();
}

KRVBRAIDClientState::KRVBRAIDClientState(std::shared_ptr<platform::UserDefaults> defaults,
                                         platform::Data cookieKey)
    : defaults_(defaults), cookieStore_(std::move(defaults), std::move(cookieKey)) {
  load();
}

// Runs only from the constructors. The user cookie is loaded even without defaults, because the
// cookie store supplies it; the other fields then keep their empty initial values. A missing
// cohort or country key becomes an empty string, while a missing pseudonymous cookie stays
// nullopt.
void KRVBRAIDClientState::load() {
  std::lock_guard lock(mutex_);
  userCookie_ = cookieStore_.LoadCookie();
  if (!defaults_) return;
  clientCohort_ = defaults_->stringForKey(kClientCohortKey).value_or(std::string());
  legalCountry_ = defaults_->stringForKey(kLegalCountryKey).value_or(std::string());
  brindleCookie_ = defaults_->stringForKey(kBrindleCookieKey);
  std::optional<platform::Data> token = defaults_->dataForKey(kCrumbetTokenKey);
  // Absent or zero-length token data leaves crumbetToken_ null.
  if (token && !token->empty()) {
    std::optional<platform::Error> error;
    // A token that does not parse is as good as none.
    crumbetToken_ = KRVx_PXHCrumbetTokenProto::parseFromData(*token, &error);
    if (error) crumbetToken_ = nullptr;
  }
}

uint64_t KRVBRAIDClientState::userCookie() const {
  std::lock_guard lock(mutex_);
  return userCookie_;
}

std::string KRVBRAIDClientState::clientCohort() const {
  std::lock_guard lock(mutex_);
  return clientCohort_;
}

std::string KRVBRAIDClientState::legalCountry() const {
  std::lock_guard lock(mutex_);
  return legalCountry_;
}

std::shared_ptr<const KRVx_PXHCrumbetTokenProto> KRVBRAIDClientState::crumbetToken() const {
  std::lock_guard lock(mutex_);
  return crumbetToken_;
}

std::optional<std::string> KRVBRAIDClientState::brindleCookie() const {
  std::lock_guard lock(mutex_);
  return brindleCookie_;
}

// A null value removes the key. This takes no lock and does not synchronize: callers hold mutex_
// and call synchronize after their last write.
void KRVBRAIDClientState::setString(const char* key, const std::optional<std::string>& value) {
  if (!defaults_) return;
  if (value) {
    defaults_->setString(key, *value);
  } else {
    defaults_->removeObjectForKey(key);
  }
}

void KRVBRAIDClientState::updateUserCookie(uint64_t cookie) {
  std::lock_guard lock(mutex_);
  // Zero is refused, and a cookie already held is never replaced. With userCookie_ at 0, a cookie
  // of 42 is saved; a later 77 is ignored until clearPXHServerTokens resets the field to 0. The
  // field takes SaveCookie's return value, not the argument.
  if (cookie == 0 || userCookie_ != 0) return;
  userCookie_ = cookieStore_.SaveCookie(cookie);
}

void KRVBRAIDClientState::setBrindleCookie(const std::optional<std::string>& cookie) {
  std::lock_guard lock(mutex_);
  brindleCookie_ = cookie;
  setString(kBrindleCookieKey, cookie);
  if (defaults_) defaults_->synchronize();
  // The monitor runs with mutex_ still held. Because the mutex is recursive, the monitor may call
  // this state's getters from the same thread.
  if (auto monitor = brindleMonitor_.lock()) monitor->clientState(*this, cookie);
}

void KRVBRAIDClientState::updateFromPXHClientPropertiesResponseProto(
    const KRVx_PXHClientPropertiesResponseProto& response, bool skipUserState) {
  std::optional<std::string> newBrindleCookie;
  std::shared_ptr<KRVBRAIDClientStateBrindleMonitor> monitor;
  {
    std::lock_guard lock(mutex_);
    // The legal country and the pseudonymous cookie below are taken whatever skipUserState says.
    if (!skipUserState) {
      if (response.hasNewCohort()) {
        clientCohort_ = response.newCohort();
        setString(kClientCohortKey, clientCohort_);
      }
      if (response.hasCrumbetToken()) {
        auto token =
            std::static_pointer_cast<KRVx_PXHCrumbetTokenProto>(response.crumbetToken()->copy());
        crumbetToken_ = token;
        if (defaults_) defaults_->setData(kCrumbetTokenKey, token->data());
      }
    }
    if (response.hasNewBrindleQidCookie()) {
      brindleCookie_ = response.newBrindleQidCookie();
      setString(kBrindleCookieKey, brindleCookie_);
      newBrindleCookie = brindleCookie_;
    }
    if (response.hasNewLegalCountry()) {
      legalCountry_ = response.newLegalCountry();
      setString(kLegalCountryKey, legalCountry_);
    }
    if (defaults_) defaults_->synchronize();
    // The monitor is locked here but called only after the scope ends, so it runs without mutex_
    // held. newBrindleCookie is set only when the response carried a cookie.
    monitor = brindleMonitor_.lock();
  }
  if (newBrindleCookie && monitor) monitor->clientState(*this, newBrindleCookie);
}

void KRVBRAIDClientState::synchronizeToClientTokenOptions(uint32_t enabledPXHTokens) {
  std::lock_guard lock(mutex_);
  synchronizeToClientTokenOptionsLocked(enabledPXHTokens);
}

void KRVBRAIDClientState::synchronizeToClientTokenOptionsLocked(uint32_t enabledPXHTokens) {
  // If enabledPXHTokens holds only kKRVBRAIDClientTokenCrumbet, the token is kept and the
  // pseudonymous cookie is cleared, both in memory and in the defaults. A value of 0 clears both.
  if ((enabledPXHTokens & kKRVBRAIDClientTokenCrumbet) == 0) {
    crumbetToken_ = nullptr;
    setString(kCrumbetTokenKey, std::nullopt);
  }
  if ((enabledPXHTokens & kKRVBRAIDClientTokenBrindle) == 0) {
    brindleCookie_ = std::nullopt;
    setString(kBrindleCookieKey, std::nullopt);
  }
  if (defaults_) defaults_->synchronize();
}

// Deletes the cookie store's record and sets userCookie_ back to 0, so updateUserCookie will
// accept a cookie again. The cohort is left as it is.
void KRVBRAIDClientState::clearPXHServerTokens() {
  std::lock_guard lock(mutex_);
  cookieStore_.DeleteCookie();
  userCookie_ = 0;
  legalCountry_.clear();
  setString(kLegalCountryKey, std::nullopt);
  synchronizeToClientTokenOptionsLocked(0);
}

std::shared_ptr<KRVBRAIDClientStateBrindleMonitor> KRVBRAIDClientState::brindleMonitor() const {
  std::lock_guard lock(mutex_);
  return brindleMonitor_.lock();
}

// The monitor is held weakly, so this does not keep it alive. Once it is destroyed, notifications
// are skipped without error.
void KRVBRAIDClientState::setBrindleMonitor(
    std::weak_ptr<KRVBRAIDClientStateBrindleMonitor> monitor) {
  std::lock_guard lock(mutex_);
  brindleMonitor_ = std::move(monitor);
}

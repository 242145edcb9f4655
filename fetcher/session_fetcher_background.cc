#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/run_loop.h"

// Background sessions: identifiers with their metadata and the map from identifiers to fetchers,
// the list of running background fetches kept in user defaults and restored by the next process,
// and the system completion handlers called at the end of a session's events.

using platform::Data;
using platform::Error;
using platform::Value;

namespace {

std::mutex& ClassMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, std::weak_ptr<KRVx_QXBSessionFetcher>>& IdentifierMap() {
  static std::map<std::string, std::weak_ptr<KRVx_QXBSessionFetcher>> map;
  return map;
}

// The live fetcher of an identifier; the class mutex is held.
std::shared_ptr<KRVx_QXBSessionFetcher> LiveFetcherLocked(const std::string& identifier) {
  auto& map = IdentifierMap();
  auto found = map.find(identifier);
  return found == map.end() ? nullptr : found->second.lock();
}

// The system completion handlers waiting for the end of their session's events.
std::map<std::string, std::function<void()>>& SystemCompletionHandlers() {
  static std::map<std::string, std::function<void()>> handlers;
  return handlers;
}

// Serialises the read, change and write of the persisted list, so that two fetchers beginning
// or stopping at once do not lose each other's change. Taken before the class mutex.
std::mutex& PersistedListMutex() {
  static std::mutex mutex;
  return mutex;
}

// The persisted list as stored: its strings, in order.
std::vector<std::string> PersistedIdentifiers(const platform::UserDefaults& defaults) {
  std::vector<std::string> identifiers;
  if (auto array = defaults.arrayForKey(KRVx_QXBSessionFetcher::kPersistedBackgroundSessionsKey)) {
    for (const auto& value : *array) {
      if (const auto* text = value.asString()) identifiers.push_back(*text);
    }
  }
  return identifiers;
}

void WritePersistedIdentifiers(platform::UserDefaults& defaults,
                               const std::vector<std::string>& identifiers) {
  if (identifiers.empty()) {
    defaults.removeObjectForKey(KRVx_QXBSessionFetcher::kPersistedBackgroundSessionsKey);
  } else {
    Value::Array array(identifiers.begin(), identifiers.end());
    defaults.setObject(KRVx_QXBSessionFetcher::kPersistedBackgroundSessionsKey, Value(std::move(array)));
  }
  defaults.synchronize();
}

// A random (version 4) UUID in its upper-case text form.
std::string MakeUUIDString() {
  std::random_device device;
  uint8_t bytes[16];
  for (auto& byte : bytes) byte = static_cast<uint8_t>(device());
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

void MergeInto(Value& target, const Value& source) {
  if (const auto* entries = source.asDictionary()) {
    for (const auto& [key, value] : *entries) target.set(key, value);
  }
}

// A file URL from an identifier's metadata, kept only inside the caches or temporary directory:
// an identifier is outside data, and must not choose which file is written or uploaded.
std::optional<platform::URL> ConfinedFileURL(const Value* value) {
  if (!value || !value->isString()) return std::nullopt;
  auto url = platform::URL::fromString(*value->asString());
  if (!url || !url->filePath()) return std::nullopt;
  std::filesystem::path path = std::filesystem::path(*url->filePath()).lexically_normal();
  for (auto kind : {platform::Directories::Kind::Caches, platform::Directories::Kind::Temporary}) {
    auto directory = platform::Directories::directory(kind);
    if (!directory) continue;
    auto relative = path.lexically_relative(std::filesystem::path(*directory).lexically_normal());
    if (!relative.empty() && *relative.begin() != ".." && relative != ".") return url;
  }
  return std::nullopt;
}

}  // namespace

bool KRVx_QXBSessionFetcher::useBackgroundSession() {
  std::lock_guard lock(mutex_);
  return userRequestedBackgroundSession_;
}

void KRVx_QXBSessionFetcher::setUseBackgroundSession(bool use) {
  std::lock_guard lock(mutex_);
  userRequestedBackgroundSession_ = use;
}

std::optional<std::string> KRVx_QXBSessionFetcher::sessionIdentifier() {
  std::lock_guard lock(mutex_);
  return sessionIdentifier_;
}

void KRVx_QXBSessionFetcher::setSessionIdentifier(const std::string& identifier) {
  std::lock_guard lock(mutex_);
  sessionIdentifier_ = identifier;
  usingBackgroundSession_ = true;
  canShareSession_ = false;
  Value metadata = sessionIdentifierMetadataUnsynchronized();
  if (auto destination = ConfinedFileURL(metadata.find("_destURL"))) destinationFileURL_ = destination;
  if (auto body = ConfinedFileURL(metadata.find("_bodyURL"))) bodyFileURL_ = body;
}

std::string KRVx_QXBSessionFetcher::createSessionIdentifierWithMetadata(const Value& metadata) {
  std::lock_guard lock(mutex_);
  sessionIdentifierUUID_ = MakeUUIDString();
  std::string identifier = std::string(KRVx_kQXBSessionIdentifierPrefix) + "_" + *sessionIdentifierUUID_;
  Value merged = Value::Dictionary();
  MergeInto(merged, sessionUserInfo_);
  MergeInto(merged, metadata);
  if (destinationFileURL_) merged.set("_destURL", destinationFileURL_->absoluteString());
  if (bodyFileURL_) merged.set("_bodyURL", bodyFileURL_->absoluteString());
  if (merged.size() > 0) {
    if (auto json = merged.toJSON()) identifier += "_" + *json;
  }
  sessionIdentifier_ = identifier;
  didCreateSessionIdentifier_ = true;
  return identifier;
}

Value KRVx_QXBSessionFetcher::sessionIdentifierMetadataUnsynchronized() {
  if (!sessionIdentifier_) return Value();
  const std::string& identifier = *sessionIdentifier_;
  size_t first = identifier.find('_');
  if (first == std::string::npos || first == 0) return Value();
  size_t second = identifier.find('_', first + 1);
  if (second == std::string::npos || second == first + 1) return Value();
  size_t end = identifier.find('\n', second + 1);
  std::string rest = identifier.substr(second + 1, end == std::string::npos ? std::string::npos
                                                                             : end - second - 1);
  if (rest.empty()) return Value();
  sessionIdentifierUUID_ = identifier.substr(first + 1, second - first - 1);
  auto parsed = Value::fromJSON(rest);
  return parsed ? *parsed : Value();
}

Value KRVx_QXBSessionFetcher::sessionIdentifierMetadata() {
  std::lock_guard lock(mutex_);
  return sessionIdentifierMetadataUnsynchronized();
}

Value KRVx_QXBSessionFetcher::sessionUserInfo() {
  std::lock_guard lock(mutex_);
  if (sessionUserInfo_.isNull()) {
    Value metadata = sessionIdentifierMetadataUnsynchronized();
    Value userInfo = Value::Dictionary();
    if (const auto* entries = metadata.asDictionary()) {
      for (const auto& [key, value] : *entries) {
        if (!key.starts_with("_")) userInfo.set(key, value);
      }
    }
    if (userInfo.size() > 0) sessionUserInfo_ = std::move(userInfo);
  }
  return sessionUserInfo_;
}

void KRVx_QXBSessionFetcher::setSessionUserInfo(Value userInfo) {
  std::lock_guard lock(mutex_);
  sessionUserInfo_ = std::move(userInfo);
}

void KRVx_QXBSessionFetcher::forgetSessionIdentifier() {
  std::optional<std::string> identifier;
  {
    std::lock_guard lock(mutex_);
    identifier = std::move(sessionIdentifier_);
    sessionIdentifier_.reset();
    didCreateSessionIdentifier_ = false;
  }
  if (!identifier) return;
  std::lock_guard lock(ClassMutex());
  auto& map = IdentifierMap();
  auto found = map.find(*identifier);
  // Only this fetcher's own entry: a new fetcher may have taken the identifier over.
  if (found != map.end()) {
    auto owner = found->second.lock();
    if (!owner || owner.get() == this) map.erase(found);
  }
}

std::shared_ptr<KRVx_QXBSessionFetcher> KRVx_QXBSessionFetcher::fetcherWithSessionIdentifier(
    const std::string& identifier) {
  restoreBackgroundSessionsOnce();
  std::lock_guard lock(ClassMutex());
  if (auto fetcher = LiveFetcherLocked(identifier)) return fetcher;
  if (!identifier.starts_with(KRVx_kQXBSessionIdentifierPrefix)) return nullptr;
  auto fetcher = fetcherWithRequest(std::nullopt);
  fetcher->setSessionIdentifier(identifier);
  fetcher->wasCreatedFromBackgroundSession_ = true;
  IdentifierMap()[identifier] = fetcher;
  return fetcher;
}

void KRVx_QXBSessionFetcher::enterInSessionIdentifierMap(const std::string& identifier) {
  std::lock_guard lock(ClassMutex());
  IdentifierMap()[identifier] = weak_from_this();
}

// The persisted list.

std::shared_ptr<platform::UserDefaults> KRVx_QXBSessionFetcher::fetcherUserDefaults() {
  return platform::UserDefaults::standard();
}

std::vector<std::string> KRVx_QXBSessionFetcher::activePersistedBackgroundSessions() {
  restoreBackgroundSessionsOnce();
  std::vector<std::string> identifiers = PersistedIdentifiers(*fetcherUserDefaults());
  std::lock_guard lock(ClassMutex());
  std::erase_if(identifiers,
                [](const std::string& identifier) { return !LiveFetcherLocked(identifier); });
  return identifiers;
}

void KRVx_QXBSessionFetcher::addPersistedBackgroundSessionToDefaults() {
  auto identifier = sessionIdentifier();
  if (!identifier) return;
  std::lock_guard lock(PersistedListMutex());
  // Rewritten from the active identifiers: one whose fetcher is gone leaves the list here.
  std::vector<std::string> active = activePersistedBackgroundSessions();
  if (std::find(active.begin(), active.end(), *identifier) != active.end()) return;
  active.push_back(*identifier);
  WritePersistedIdentifiers(*fetcherUserDefaults(), active);
}

void KRVx_QXBSessionFetcher::removePersistedBackgroundSessionFromDefaults() {
  auto identifier = sessionIdentifier();
  if (!identifier) return;
  std::lock_guard lock(PersistedListMutex());
  std::vector<std::string> active = activePersistedBackgroundSessions();
  auto found = std::find(active.begin(), active.end(), *identifier);
  if (found == active.end()) return;
  active.erase(found);
  WritePersistedIdentifiers(*fetcherUserDefaults(), active);
}

std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>>
KRVx_QXBSessionFetcher::fetchersForBackgroundSessions() {
  restoreBackgroundSessionsOnce();
  std::vector<std::shared_ptr<KRVx_QXBSessionFetcher>> fetchers;
  for (const std::string& identifier : PersistedIdentifiers(*fetcherUserDefaults())) {
    std::shared_ptr<KRVx_QXBSessionFetcher> fetcher;
    {
      std::lock_guard lock(ClassMutex());
      fetcher = LiveFetcherLocked(identifier);
    }
    if (!fetcher) {
      fetcher = fetcherWithSessionIdentifier(identifier);
      if (!fetcher) continue;
      // Its begin makes the background session of the identifier and asks it for its task.
      fetcher->beginFetchWithCompletionHandler(nullptr);
    }
    fetchers.push_back(std::move(fetcher));
  }
  return fetchers;
}

void KRVx_QXBSessionFetcher::restoreBackgroundSessionsOnce() {
  // Once per process, at the first use of the class rather than from a static constructor: the
  // host chooses its directories in main. The guard is recursive because the restoration itself
  // makes and begins fetchers; other threads wait until it is over, so no fetch of the process
  // begins before it.
  static std::atomic<bool> over{false};
  static std::recursive_mutex guard;
  static bool begun = false;
  if (over.load(std::memory_order_acquire)) return;
  std::lock_guard lock(guard);
  if (begun) return;
  begun = true;
  fetchersForBackgroundSessions();
  over.store(true, std::memory_order_release);
}

// System completion handlers and the end of a session's events.

void KRVx_QXBSessionFetcher::handleEventsForBackgroundURLSession(
    const std::string& identifier, std::function<void()> completionHandler) {
  if (auto fetcher = fetcherWithSessionIdentifier(identifier)) {
    fetcher->setSystemCompletionHandler(std::move(completionHandler));
  }
}

std::function<void()> KRVx_QXBSessionFetcher::systemCompletionHandlerForSessionIdentifier(
    const std::optional<std::string>& identifier) {
  if (!identifier) return nullptr;
  std::lock_guard lock(ClassMutex());
  auto& handlers = SystemCompletionHandlers();
  auto found = handlers.find(*identifier);
  return found == handlers.end() ? nullptr : found->second;
}

void KRVx_QXBSessionFetcher::setSystemCompletionHandlerForSessionIdentifier(
    std::function<void()> handler, const std::optional<std::string>& identifier) {
  if (!identifier) {
    platform::LogSink::Log(
        "KRVx_QXBSessionFetcher::setSystemCompletionHandlerForSessionIdentifier with nil "
        "identifier");
    return;
  }
  std::lock_guard lock(ClassMutex());
  if (handler) {
    SystemCompletionHandlers()[*identifier] = std::move(handler);
  } else {
    SystemCompletionHandlers().erase(*identifier);
  }
}

std::function<void()> KRVx_QXBSessionFetcher::systemCompletionHandler() {
  return systemCompletionHandlerForSessionIdentifier(sessionIdentifier());
}

void KRVx_QXBSessionFetcher::setSystemCompletionHandler(std::function<void()> handler) {
  setSystemCompletionHandlerForSessionIdentifier(std::move(handler), sessionIdentifier());
}

void KRVx_QXBSessionFetcher::didFinishEventsForBackgroundURLSession(platform::URLSession& session) {
  removePersistedBackgroundSessionFromDefaults();
  std::function<void()> handler;
  if (auto identifier = sessionIdentifier()) {
    // Taken and cleared in one step: the handler is called once.
    std::lock_guard lock(ClassMutex());
    auto& handlers = SystemCompletionHandlers();
    if (auto found = handlers.find(*identifier); found != handlers.end()) {
      handler = std::move(found->second);
      handlers.erase(found);
    }
  }
  if (!handler) return;
  // Called on the session's delegate queue; the session was kept for it past the fetcher's stop.
  handler();
  bool owned = false;
  {
    std::lock_guard lock(mutex_);
    if (session_.get() == &session) {
      owned = shouldInvalidateSession_;
      shouldInvalidateSession_ = false;
      session_.reset();
    }
  }
  if (owned) session.finishTasksAndInvalidate();
}

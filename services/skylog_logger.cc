/*
 * Buffers usage-log events in per-context files on disk and manages the shared logger, its
 * notification observers and its settings. logEvent fills in missing timestamps and the time-zone
 * offset on the caller's thread. It then hands the event to queue_, where the decorators run, a
 * request context is built, and that context's writer is found or opened in logWriters_ and closed
 * once its file passes maxRequestNumBytes_. Writers, decorators and the other queue-owned fields
 * are touched only from blocks on queue_. The string, URL, delegate and service settings are
 * guarded by propertiesMutex_, and the flags and boot time are atomics.
 */
#include "services/skylog_logger.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/time_change_monitor.h"
#include "platform/foundation/time_source.h"
#include "proto/messages/clientanalytics.pb.h"
#include "services/device_model.h"
#include "services/pseudonymous_id_store.h"
#include "services/skylog_clock.h"
#include "services/skylog_writer.h"
#include "services/yqp_locale.h"

namespace {

// Guards gSharedLogger, which sharedInstance fills lazily and setSharedInstance may replace.
std::mutex gSharedMutex;
std::shared_ptr<KRVx_YQPSkylogLogger> gSharedLogger;

// Two writers of one context made in the same millisecond would want the same file name; the
// later one takes the next free millisecond instead of losing its event.
constexpr int kMaxFileNameAttempts = 64;

// Empty when the platform gives no caches directory; writerForContext then returns no writer, so
// events are dropped.
std::string DefaultLogDirectory() {
  auto caches = platform::Directories::directory(platform::Directories::Kind::Caches);
  return caches ? *caches + "/YQPSkylogLogger" : std::string();
}

// Empty when the bundle has no CFBundleVersion or it is not a string.
std::string MainBundleVersion() {
  const auto& info = platform::Bundle::mainBundle()->infoDictionary();
  auto version = info.find("CFBundleVersion");
  return version != info.end() && version->second.isString() ? version->second.stringValue()
                                                             : std::string();
}

}  // namespace

// The first caller builds the logger through create(), so the shared one has its observers and a
// scheduled send.
std::shared_ptr<KRVx_YQPSkylogLogger> KRVx_YQPSkylogLogger::sharedInstance() {
  std::lock_guard lock(gSharedMutex);
  if (!gSharedLogger) gSharedLogger = create();
  return gSharedLogger;
}

void KRVx_YQPSkylogLogger::setSharedInstance(std::shared_ptr<KRVx_YQPSkylogLogger> logger) {
  std::lock_guard lock(gSharedMutex);
  gSharedLogger = std::move(logger);
}

// Observers are registered only after make_shared, because weak_from_this needs the object to be
// owned by a shared_ptr already. The queued block holds the logger strongly until it runs.
std::shared_ptr<KRVx_YQPSkylogLogger> KRVx_YQPSkylogLogger::create() {
  auto logger = std::make_shared<KRVx_YQPSkylogLogger>(true);
  logger->registerObservers();
  logger->queue_->async([logger] { logger->scheduleNextSend(); });
  return logger;
}

std::shared_ptr<KRVx_YQPSkylogLogger> KRVx_YQPSkylogLogger::createWithoutRegisteringObservers() {
  return std::make_shared<KRVx_YQPSkylogLogger>(false);
}

// The boot time is read once here and refreshed only by handleSignificantTimeChange.
KRVx_YQPSkylogLogger::KRVx_YQPSkylogLogger(bool registerObservers)
    : queue_(platform::DispatchQueue::createSerial("skylog")),
      registersObservers_(registerObservers),
      bootTimeMillis_(SystemBootTimeMillis()),
      pseudonymousIDStore_(KRVx_YQPPseudonymousIDStore::sharedInstance()),
      applicationBuild_(MainBundleVersion()),
      serverURL_(*platform::URL::fromString(kDefaultServerURL)) {}

KRVx_YQPSkylogLogger::~KRVx_YQPSkylogLogger() {
  for (auto token : observers_)
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

void KRVx_YQPSkylogLogger::registerObservers() {
  // The observer blocks capture a weak pointer, so the notification center never keeps the logger
  // alive; a notification arriving after the last owner let go does nothing.
  std::weak_ptr<KRVx_YQPSkylogLogger> weak = weak_from_this();
  auto center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(
      center->addObserver(std::string(platform::kApplicationDidEnterBackgroundNotification),
                          nullptr, nullptr, [weak](const platform::Notification&) {
                            if (auto self = weak.lock()) self->applicationDidEnterBackground();
                          }));
  observers_.push_back(center->addObserver(
      std::string(platform::kApplicationSignificantTimeChangeNotification), nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->handleSignificantTimeChange();
      }));
  observers_.push_back(center->addObserver(
      std::string(platform::kSystemTimeZoneDidChangeNotification), nullptr, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->timeZoneDidChange();
      }));
  platform::TimeChangeMonitor::startShared();
}

void KRVx_YQPSkylogLogger::applicationDidEnterBackground() {
  // The background task is begun on the queue and waited for, so it is in place before the flush
  // starts.
  queue_->sync([this] { beginBackgroundTask(); });
  flushWithCompletionHandler(nullptr);
}

void KRVx_YQPSkylogLogger::handleSignificantTimeChange() {
  // A wall-clock change moves the derived boot time; only events logged afterwards get uptimes
  // against the new value.
  bootTimeMillis_ = SystemBootTimeMillis();
}

// The C library keeps the zone it read from TZ and tzdata; read it again.
void KRVx_YQPSkylogLogger::timeZoneDidChange() { tzset(); }

void KRVx_YQPSkylogLogger::logEvent(const std::shared_ptr<KRVx_LogEvent>& event, int32_t logSource,
                                    const std::optional<std::string>& account) {
  if (disableLogging_ || !event) return;
  // A missing account and an empty one both become "none"; any other string is kept as is.
  const std::string owner = account && !account->empty() ? *account : "none";
  // Read once, so the account check and the identifier choice below agree even if the flag changes
  // meanwhile.
  const bool anonymous = isAnonymous_;
  // An anonymous logger keeps only events of the "none" account.
  if (anonymous && owner != "none") return;

  // Only fields the caller left unset are filled. Uptime is event time minus boot time: an event
  // at 10,000 ms with boot at 4,000 ms gets 6,000.
  if (!event->hasEventTimeMs()) event->setEventTimeMs(platform::WallClockMillis());
  if (!event->hasEventUptimeMs())
    event->setEventUptimeMs(event->eventTimeMs() - bootTimeMillis_.load());
  if (!event->hasTimezoneOffsetSeconds()) {
    // Milliseconds are truncated to whole seconds before the offset lookup.
    event->setTimezoneOffsetSeconds(TimeZoneOffsetSeconds(event->eventTimeMs() / 1000));
  }
  // Anonymous events carry an empty identifier instead of the store's.
  std::optional<std::string> pseudonymousID =
      anonymous ? std::optional<std::string>("") : pseudonymousIDStore_->pseudonymousID();

  // Needs the logger to be owned by a shared_ptr, and keeps it alive until the block has run.
  auto self = shared_from_this();
  queue_->async([self, event, logSource, owner, anonymous, pseudonymousID] {
    // Decorators run on the queue in the order they were added and may change the event before it
    // is written.
    for (const auto& decorator : self->logDecorators_) {
      decorator->decorateLogEvent(*event, logSource, owner, *self, anonymous);
    }
    const KRVx_YQPLogRequestContext context(owner, logSource, pseudonymousID,
                                            self->createClientInfo());
    auto writer = self->writerForContext(context);
    if (!writer) return;
    // A failed write drops the writer, so the next event of this context opens a new file; this
    // event is lost.
    if (!writer->writeLogEvent(*event)) {
      self->logWriters_.erase(context);
      return;
    }
    // Tested after the write: a file ends with the first record that takes it past the limit.
    if (writer->numBytes() > self->maxRequestNumBytes_) {
      // Closed and forgotten, so the next event of this context starts a new file. With the
      // default limit of 1,048,576, a file at 1,048,000 bytes that takes a 1,000-byte record
      // reaches 1,049,000 and is closed.
      writer->close();
      self->logWriters_.erase(context);
    }
  });
}

std::string KRVx_YQPSkylogLogger::logsDirectory() const { return logDirectory() + "/logs"; }

std::shared_ptr<KRVx_YQPSkylogWriter> KRVx_YQPSkylogLogger::writerForContext(
    const KRVx_YQPLogRequestContext& context) {
  // A cached writer is reused as is; setLogDirectory clears the cache so writers never outlive
  // their directory.
  if (auto open = logWriters_.find(context); open != logWriters_.end()) return open->second;
  if (logDirectory().empty()) return nullptr;
  // The context file pins the directory to one context: a readable stored context that differs
  // makes the directory unusable, and the event is dropped.
  const std::string directory = logsDirectory() + "/" + context.hashForFilePath();
  EnsureDirectory(directory);
  const std::string contextPath = directory + "/context";
  bool usable;
  if (platform::FileUtil::exists(contextPath)) {
    auto stored = KRVx_YQPLogRequestContext::contextFromFile(contextPath);
    if (stored) {
      usable = stored->isEqual(context);
    } else {
      // A context file that exists but cannot be read is replaced by this context's.
      platform::FileUtil::removeFile(contextPath);
      usable = !platform::AtomicFile::write(contextPath, context.archivedData());
    }
  } else {
    usable = !platform::AtomicFile::write(contextPath, context.archivedData());
  }
  if (!usable) return nullptr;
  auto writer = writerInDirectory(directory);
  // Only a writer whose file opened is cached.
  if (writer) logWriters_.emplace(context, writer);
  return writer;
}

std::shared_ptr<KRVx_YQPSkylogWriter> KRVx_YQPSkylogLogger::writerInDirectory(
    const std::string& directory) {
  // File names are wall-clock milliseconds. If now is 5,000 and "5000" exists, "5001" is tried
  // next. Any error other than EEXIST, or 64 taken names, gives no writer.
  const int64_t now = platform::WallClockMillis();
  for (int attempt = 0; attempt < kMaxFileNameAttempts; ++attempt) {
    auto writer =
        std::make_shared<KRVx_YQPSkylogWriter>(directory + "/" + std::to_string(now + attempt));
    if (writer->fd() >= 0) return writer;
    if (writer->openError() != EEXIST) return nullptr;
  }
  return nullptr;
}

std::shared_ptr<KRVx_ClientInfo> KRVx_YQPSkylogLogger::createClientInfo() const {
  auto ios = KRVx_IosClientInfo::message();
  ios->setApplicationBuild(applicationBuild());
  ios->setModel(YQPDeviceModel());
  const auto version = platform::Device::current()->operatingSystemVersion();
  // Built as "major.minor.patch", so 17, 2 and 1 give "17.2.1".
  ios->setOsFullVersion(std::to_string(version.majorVersion) + "." +
                        std::to_string(version.minorVersion) + "." +
                        std::to_string(version.patchVersion));
  ios->setOsMajorVersion(std::to_string(version.majorVersion));
  // The logging ID is set only when an install identifier was given.
  if (auto identifier = installIdentifier(); !identifier.empty()) ios->setLoggingId(identifier);
  ios->setCountry(KRVx_YQPLocale::currentLocaleCountryCode());
  const auto languages = platform::Bundle::preferredLanguages();
  // Falls back to "en" when the user prefers no language.
  ios->setLanguageCode(languages.empty() ? "en" : languages.front());
  auto info = KRVx_ClientInfo::message();
  info->setClientType(KRVx_ClientInfo_ClientType_ClientType3);
  info->setIosClientInfo(ios);
  return info;
}

void KRVx_YQPSkylogLogger::flushWriters() {
  // Queue-only: closes every open file so the next event of each context opens a new one.
  for (auto& [context, writer] : logWriters_) writer->close();
  logWriters_.clear();
}

void KRVx_YQPSkylogLogger::setLogDirectory(const std::string& directory) {
  // Compared with the effective directory, so explicitly setting the default that is in use
  // changes nothing. Otherwise the open writers are closed with the change, inside one queue
  // block.
  if (directory == logDirectory()) return;
  queue_->sync([this, directory] {
    {
      std::lock_guard lock(propertiesMutex_);
      logDirectory_ = directory;
    }
    flushWriters();
  });
}

std::string KRVx_YQPSkylogLogger::logDirectory() const {
  std::lock_guard lock(propertiesMutex_);
  // Looked up at each use while none was set, so that the logs follow the caches directory
  // (a test's own folder in tests) rather than where it was when the logger was made.
  return logDirectory_.empty() ? DefaultLogDirectory() : logDirectory_;
}

void KRVx_YQPSkylogLogger::addLogEventDecorator(
    const std::shared_ptr<YQPSkylogDecorator>& decorator) {
  if (!decorator) return;
  queue_->sync([this, decorator] {
    // Duplicates, compared by pointer, are ignored; null was already ignored.
    if (std::find(logDecorators_.begin(), logDecorators_.end(), decorator) ==
        logDecorators_.end()) {
      logDecorators_.push_back(decorator);
    }
  });
}

void KRVx_YQPSkylogLogger::removeLogEventDecorator(
    const std::shared_ptr<YQPSkylogDecorator>& decorator) {
  if (!decorator) return;
  queue_->sync([this, decorator] {
    // Removes every entry equal to this pointer; an absent decorator is a no-op.
    logDecorators_.erase(std::remove(logDecorators_.begin(), logDecorators_.end(), decorator),
                         logDecorators_.end());
  });
}

void KRVx_YQPSkylogLogger::addAdditionalDelegate(
    const std::shared_ptr<YQPSkylogLoggerDelegate>& delegate) {
  if (!delegate) return;
  std::lock_guard lock(propertiesMutex_);
  // Held weakly and appended without a duplicate check.
  additionalDelegates_.push_back(delegate);
}

std::string KRVx_YQPSkylogLogger::applicationBuild() const {
  std::lock_guard lock(propertiesMutex_);
  return applicationBuild_;
}
void KRVx_YQPSkylogLogger::setApplicationBuild(std::string build) {
  std::lock_guard lock(propertiesMutex_);
  applicationBuild_ = std::move(build);
}
std::string KRVx_YQPSkylogLogger::installIdentifier() const {
  std::lock_guard lock(propertiesMutex_);
  return installIdentifier_;
}
void KRVx_YQPSkylogLogger::setInstallIdentifier(std::string identifier) {
  std::lock_guard lock(propertiesMutex_);
  installIdentifier_ = std::move(identifier);
}
platform::URL KRVx_YQPSkylogLogger::serverURL() const {
  std::lock_guard lock(propertiesMutex_);
  return serverURL_;
}
void KRVx_YQPSkylogLogger::setServerURL(platform::URL url) {
  std::lock_guard lock(propertiesMutex_);
  serverURL_ = std::move(url);
}
KRVx_YQPSkylogLogger::AuthorizerBlock KRVx_YQPSkylogLogger::accountToAuthorizerBlock() const {
  std::lock_guard lock(propertiesMutex_);
  return accountToAuthorizerBlock_;
}
void KRVx_YQPSkylogLogger::setAccountToAuthorizerBlock(AuthorizerBlock block) {
  std::lock_guard lock(propertiesMutex_);
  accountToAuthorizerBlock_ = std::move(block);
}
std::shared_ptr<YQPSkylogLoggerDelegate> KRVx_YQPSkylogLogger::delegate() const {
  std::lock_guard lock(propertiesMutex_);
  // Held weakly: empty once its owner lets it go.
  return delegate_.lock();
}
void KRVx_YQPSkylogLogger::setDelegate(const std::shared_ptr<YQPSkylogLoggerDelegate>& delegate) {
  std::lock_guard lock(propertiesMutex_);
  delegate_ = delegate;
}
void KRVx_YQPSkylogLogger::setFetcherService(
    std::shared_ptr<KRVx_QXBSessionFetcherService> service) {
  std::lock_guard lock(propertiesMutex_);
  fetcherService_ = std::move(service);
}

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "fetcher/session_fetcher.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/run_loop.h"

// Background session identifiers with their metadata, and the testing hook. This platform has no
// background URL sessions: nothing is persisted or restored at start, and a background request
// runs as an ordinary one, but identifiers are made, read and mapped to their fetchers.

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

KRVx_QXBSessionFetcher::TestBlock& GlobalTestBlockStorage() {
  static KRVx_QXBSessionFetcher::TestBlock block;
  return block;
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
  std::lock_guard lock(ClassMutex());
  auto& map = IdentifierMap();
  if (auto found = map.find(identifier); found != map.end()) {
    if (auto fetcher = found->second.lock()) return fetcher;
  }
  if (!identifier.starts_with(KRVx_kQXBSessionIdentifierPrefix)) return nullptr;
  auto fetcher = fetcherWithRequest(std::nullopt);
  fetcher->setSessionIdentifier(identifier);
  fetcher->wasCreatedFromBackgroundSession_ = true;
  map[identifier] = fetcher;
  return fetcher;
}

// The testing hook.

void KRVx_QXBSessionFetcher::setGlobalTestBlock(TestBlock block) {
  std::lock_guard lock(ClassMutex());
  GlobalTestBlockStorage() = std::move(block);
}

KRVx_QXBSessionFetcher::TestBlock KRVx_QXBSessionFetcher::globalTestBlock() {
  std::lock_guard lock(ClassMutex());
  return GlobalTestBlockStorage();
}

void KRVx_QXBSessionFetcher::simulateFetchForTestBlock() {
  TestBlock block;
  {
    std::lock_guard lock(mutex_);
    block = testBlock_;
  }
  auto self = shared_from_this();
  block(self, [self](std::optional<HTTPURLResponse> response, std::optional<Data> data,
                     std::optional<Error> error) {
    if (!response && !data && !error) {
      // The hook declines: the real request goes out.
      std::shared_ptr<platform::URLSessionTask> task;
      {
        std::lock_guard lock(self->mutex_);
        self->testBlock_ = nullptr;
        self->isUsingTestBlock_ = false;
        task = self->sessionTask_;
      }
      if (task) task->resume();
      return;
    }
    platform::DispatchQueue::main()->async([self, response, data, error] {
      self->finishSimulatedFetch(response, data, error);
    });
  });
}

void KRVx_QXBSessionFetcher::finishSimulatedFetch(std::optional<HTTPURLResponse> response,
                                                  std::optional<Data> data,
                                                  std::optional<Error> error) {
  auto self = shared_from_this();
  DidReceiveResponseBlock responseBlock;
  TransferProgressBlock sendProgress;
  AccumulateDataBlock accumulate;
  int64_t bodyLength = this->bodyLength();
  {
    std::lock_guard lock(mutex_);
    response_ = response;
    responseBlock = didReceiveResponseBlock_;
    sendProgress = sendProgressBlock_;
    accumulate = accumulateDataBlock_;
  }
  if (responseBlock && response) {
    invokeOnCallbackQueue(true, [responseBlock, response] {
      responseBlock(*response, [](platform::ResponseDisposition) {});
    });
  }
  if (sendProgress && bodyLength > 0) {
    // Three steps of about a third each, as a transfer would report them.
    int64_t step = bodyLength / 3 + 1;
    for (int64_t sent = 0; sent < bodyLength;) {
      int64_t chunk = std::min(step, bodyLength - sent);
      sent += chunk;
      invokeOnCallbackQueue(false, [sendProgress, chunk, sent, bodyLength] {
        sendProgress(chunk, sent, bodyLength);
      });
    }
  }
  if (data) {
    std::lock_guard lock(mutex_);
    downloadedLength_ = static_cast<int64_t>(data->size());
    if (destinationFileURL_ && destinationFileURL_->filePath()) {
      std::string path = *destinationFileURL_->filePath();
      std::error_code code;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
      if (auto writeError = platform::AtomicFile::write(path, *data, 0600)) {
        downloadFinishedError_ = writeError;
      }
    } else if (accumulate) {
      invokeOnCallbackQueue(false, [accumulate, data] { accumulate(*data); });
    } else {
      downloadedData_ = platform::MutableData(*data);
    }
  }
  std::shared_ptr<platform::DispatchQueue> queue = sessionDelegateQueue();
  queue->async([self, error] {
    if (error && (error->code < 200 || error->code > 399)) {
      int status = static_cast<int>(error->code);
      self->shouldRetryNow(status, error, false,
                           [self, error](bool retry) { self->finishWithError(error, retry); });
    } else {
      self->finishWithError(std::nullopt, false);
    }
  });
}

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"

class KRVx_ClientInfo;

// The identity of one usage-log directory: whose events, for which log source, under which
// pseudonymous identifier and client info. Immutable; shared freely between threads. The class
// is final, so equality never has to tell a subclass apart.
class KRVx_YQPLogRequestContext final {
 public:
  // Archive keys, and the largest archive we read back from disk.
  static constexpr const char kAccountKey[] = "kAccountKey";
  static constexpr const char kLogSourceKey[] = "kLogSourceKey";
  static constexpr const char kPseudonymousIDKey[] = "kPseudonymousIDKey";
  static constexpr const char kClientInfoKey[] = "kClientInfoKey";
  static constexpr size_t kMaxArchiveBytes = 64 * 1024;

  // Copies the client info, so a caller's later changes never reach the context.
  KRVx_YQPLogRequestContext(std::string account, int32_t logSource,
                            std::optional<std::string> pseudonymousID,
                            const std::shared_ptr<const KRVx_ClientInfo>& clientInfo);

  const std::string& account() const { return account_; }
  int32_t logSource() const { return logSource_; }
  const std::optional<std::string>& pseudonymousID() const { return pseudonymousID_; }
  const std::shared_ptr<const KRVx_ClientInfo>& clientInfo() const { return clientInfo_; }

  bool isEqual(const KRVx_YQPLogRequestContext& other) const;
  bool operator==(const KRVx_YQPLogRequestContext& other) const { return isEqual(other); }
  // (hash(account) × 31 + logSource) × 31 + hash(pseudonymousID), wrapping; the client info
  // does not take part.
  uint64_t hash() const;
  std::string description() const;

  // MD5 of account, the log source (4 bytes, little-endian), the identifier and the serialised
  // client info; absent parts add nothing.
  platform::Data md5hash() const;
  // The digest as 32 lower-case hexadecimal digits: the name of the context's log directory.
  std::string hashForFilePath() const;

  // The keyed archive of the context: one record per key, each the key, its kind and its value.
  platform::Data archivedData() const;
  // Reads an archive back. Only the four keys with their own kinds are accepted; an unknown key,
  // a key of another kind, a repeated key, a missing account or log source, trailing or truncated
  // bytes, or an archive over kMaxArchiveBytes give nothing.
  static std::shared_ptr<KRVx_YQPLogRequestContext> unarchive(const platform::Data& archive);
  // The archive of the file at path (a regular file, links refused), or nothing when it cannot
  // be read or decoded.
  static std::shared_ptr<KRVx_YQPLogRequestContext> contextFromFile(const std::string& path);

 private:
  std::string account_;
  int32_t logSource_;
  std::optional<std::string> pseudonymousID_;
  std::shared_ptr<const KRVx_ClientInfo> clientInfo_;
};

// True when both are absent or both present and equal.
bool EqualOrBothNil(const std::shared_ptr<const KRVx_ClientInfo>& a,
                    const std::shared_ptr<const KRVx_ClientInfo>& b);

struct KRVx_YQPLogRequestContextHash {
  size_t operator()(const KRVx_YQPLogRequestContext& context) const {
    return static_cast<size_t>(context.hash());
  }
};

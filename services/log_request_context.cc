/*
 * Implements a value made of an account, a log source, an optional pseudonymous identifier and an
 * optional client info. Equality compares all four values, while hash() leaves out the client
 * info, so equal contexts still hash alike; md5hash() digests every present part to name the log
 * directory. archivedData and unarchive mirror each other: a version, a record count, then key,
 * kind and value per record. unarchive refuses anything that strays from that layout, and
 * contextFromFile caps the file read before decoding.
 */
#include "services/log_request_context.h"

#include <cstdio>
#include <functional>

#include "platform/crypto/digest.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_util.h"
#include "proto/coded_input_stream.h"
#include "proto/coded_output_stream.h"
#include "proto/messages/clientanalytics.pb.h"
#include "proto/pb_output_stream.h"

namespace {

// Kinds of archived values. Decoding checks each key against its one kind, so a file can never
// make us build anything but these three.
enum ArchiveKind : uint32_t { kKindString = 1, kKindInt32 = 2, kKindClientInfo = 3 };
// Written first in every archive; unarchive refuses any other value.
constexpr uint32_t kArchiveVersion = 1;

uint64_t HashOfText(const std::optional<std::string>& text) {
  // An absent text hashes as 0.
  return text ? static_cast<uint64_t>(std::hash<std::string>()(*text)) : 0;
}

}  // namespace

bool EqualOrBothNil(const std::shared_ptr<const KRVx_ClientInfo>& a,
                    const std::shared_ptr<const KRVx_ClientInfo>& b) {
  // Identical pointers cover the both-null case; otherwise both must exist and compare equal.
  if (a == b) return true;
  return a && b && a->isEqual(*b);
}

// The client info is rebuilt from its serialised bytes, so the context holds its own object.
KRVx_YQPLogRequestContext::KRVx_YQPLogRequestContext(
    std::string account, int32_t logSource, std::optional<std::string> pseudonymousID,
    const std::shared_ptr<const KRVx_ClientInfo>& clientInfo)
    : account_(std::move(account)),
      logSource_(logSource),
      pseudonymousID_(std::move(pseudonymousID)),
      clientInfo_(clientInfo ? KRVx_ClientInfo::parseFromData(clientInfo->data()) : nullptr) {}

bool KRVx_YQPLogRequestContext::isEqual(const KRVx_YQPLogRequestContext& other) const {
  if (this == &other) return true;
  return account_ == other.account_ && pseudonymousID_ == other.pseudonymousID_ &&
         EqualOrBothNil(clientInfo_, other.clientInfo_) && logSource_ == other.logSource_;
}

uint64_t KRVx_YQPLogRequestContext::hash() const {
  uint64_t value = HashOfText(account_);
  // logSource is sign-extended before the unsigned cast, so -2 becomes 2^64 - 2; all the
  // arithmetic wraps modulo 2^64.
  value = value * 31 + static_cast<uint64_t>(static_cast<int64_t>(logSource_));
  return value * 31 + HashOfText(pseudonymousID_);
}

std::string KRVx_YQPLogRequestContext::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  std::string info = clientInfo_ ? clientInfo_->description() : "(null)";
  return "<KRVx_YQPLogRequestContext " + std::string(address) + ">: {\n  account: \"" + account_ +
         "\"\n  logSource: " + std::to_string(logSource_) + "\n  pseudonymousID: \"" +
         pseudonymousID_.value_or("(null)") + "\"\n  clientInfo: " + info + "\n}";
}

platform::Data KRVx_YQPLogRequestContext::md5hash() const {
  platform::Digest digest(platform::Digest::Algorithm::MD5);
  digest.update(account_);
  // The bytes are split out by hand, so the digest does not depend on host byte order: 79 gives 4F
  // 00 00 00 and -2 gives FE FF FF FF.
  const uint32_t source = static_cast<uint32_t>(logSource_);
  const uint8_t little[4] = {static_cast<uint8_t>(source), static_cast<uint8_t>(source >> 8),
                             static_cast<uint8_t>(source >> 16),
                             static_cast<uint8_t>(source >> 24)};
  digest.update(little, sizeof little);
  if (pseudonymousID_) digest.update(*pseudonymousID_);
  if (clientInfo_) digest.update(clientInfo_->data());
  return digest.finish();
}

std::string KRVx_YQPLogRequestContext::hashForFilePath() const { return md5hash().hexString(); }

platform::Data KRVx_YQPLogRequestContext::archivedData() const {
  auto bytes = std::make_shared<PBMemoryOutputStream>();
  {
    // The output stream lives only in this block and is gone before the bytes are taken below;
    // flush first pushes its buffered bytes into the memory stream.
    KRVx_PBCodedOutputStream output(bytes);
    output.writeRawVarint32(kArchiveVersion);
    // The record count makes an archive cut at a record boundary unreadable too.
    output.writeRawVarint32(2 + (pseudonymousID_ ? 1 : 0) + (clientInfo_ ? 1 : 0));
    // Account and log source are always written, and the other two only when present, matching the
    // count above.
    output.writeStringNoTag(kAccountKey);
    output.writeRawVarint32(kKindString);
    output.writeStringNoTag(account_);
    output.writeStringNoTag(kLogSourceKey);
    output.writeRawVarint32(kKindInt32);
    output.writeInt32NoTag(logSource_);
    if (pseudonymousID_) {
      output.writeStringNoTag(kPseudonymousIDKey);
      output.writeRawVarint32(kKindString);
      output.writeStringNoTag(*pseudonymousID_);
    }
    if (clientInfo_) {
      output.writeStringNoTag(kClientInfoKey);
      output.writeRawVarint32(kKindClientInfo);
      output.writeDataNoTag(clientInfo_->data());
    }
    output.flush();
  }
  return bytes->data();
}

std::shared_ptr<KRVx_YQPLogRequestContext> KRVx_YQPLogRequestContext::unarchive(
    const platform::Data& archive) {
  // Size is checked before any parsing: an empty archive, or one over 64 KiB, is refused.
  if (archive.empty() || archive.size() > kMaxArchiveBytes) return nullptr;
  std::optional<std::string> account;
  std::optional<int32_t> logSource;
  std::optional<std::string> pseudonymousID;
  std::shared_ptr<KRVx_ClientInfo> clientInfo;
  try {
    KRVx_PBCodedInputStream input(archive);
    if (input.readRawVarint32() != kArchiveVersion) return nullptr;
    const uint32_t count = input.readRawVarint32();
    // Only four distinct keys exist, so any larger count cannot be valid.
    if (count > 4) return nullptr;
    for (uint32_t index = 0; index < count; ++index) {
      const std::string key = input.readString();
      const uint32_t kind = input.readRawVarint32();
      // Each branch also requires its value to be unset, which turns a repeated key into the
      // refusal at the end.
      if (key == kAccountKey && kind == kKindString && !account) {
        account = input.readString();
      } else if (key == kLogSourceKey && kind == kKindInt32 && !logSource) {
        logSource = input.readInt32();
      } else if (key == kPseudonymousIDKey && kind == kKindString && !pseudonymousID) {
        pseudonymousID = input.readString();
      } else if (key == kClientInfoKey && kind == kKindClientInfo && !clientInfo) {
        std::optional<platform::Error> error;
        clientInfo = KRVx_ClientInfo::parseFromData(input.readData(), &error);
        // A client info that fails to parse, or that reports an error, refuses the whole archive.
        if (!clientInfo || error) return nullptr;
      } else {
        return nullptr;
      }
    }
    // Bytes left after the last record refuse the archive.
    if (!input.isAtEnd()) return nullptr;
  } catch (const platform::Exception&) {
    return nullptr;
  }
  // The identifier and client info may be absent, but the account and log source may not.
  if (!account || !logSource) return nullptr;
  return std::make_shared<KRVx_YQPLogRequestContext>(std::move(*account), *logSource,
                                                     std::move(pseudonymousID), clientInfo);
}

std::shared_ptr<KRVx_YQPLogRequestContext> KRVx_YQPLogRequestContext::contextFromFile(
    const std::string& path) {
  // At most kMaxArchiveBytes are read, and an unreadable file gives nullptr without any decoding.
  auto bytes = platform::FileUtil::readRegularFile(path, nullptr, kMaxArchiveBytes);
  return bytes ? unarchive(*bytes) : nullptr;
}

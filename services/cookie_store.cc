/*
 * Stores, reads and removes the server's user cookie as a 48-byte record in the user defaults,
 * signed with HMAC-SHA1 under the installation key or a key passed in. SaveCookie writes the
 * version, the time and the cookie, then the tag computed over them. LoadCookie rebuilds only the
 * signed fields, recomputes the tag and answers the cookie only when the tags match. Without
 * defaults every call does nothing, and loading answers 0.
 */
#include "services/cookie_store.h"

#include <cstring>

#include "platform/crypto/hmac.h"
#include "platform/foundation/date.h"
#include "services/cookie_store_key.h"

namespace krvcore::braid {
namespace {

constexpr size_t kTimeOffset = 8;
constexpr size_t kCookieOffset = 16;

// Compares in time independent of where the first difference lies.
bool TagsEqual(const uint8_t* a, const uint8_t* b, size_t length) {
  uint8_t difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

CookieStore::CookieStore(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {
  // Without defaults no key is fetched, since nothing will ever be stored or read.
  if (defaults_) key_ = CookieStoreKey::InstallationKey();
}

CookieStore::CookieStore(std::shared_ptr<platform::UserDefaults> defaults, platform::Data key)
    : defaults_(std::move(defaults)), key_(std::move(key)) {}

platform::Data CookieStore::ComputeTag(const uint8_t* record, const platform::Data& key) {
  platform::HMAC hmac(platform::HMAC::Algorithm::SHA1, key);
  // Feeds 18 bytes in a fixed order: version (2), time (8), cookie (8). A change to any of them
  // changes the tag; a change to the padding does not.
  hmac.update(record, 2);
  hmac.update(record + kTimeOffset, 8);
  hmac.update(record + kCookieOffset, 8);
  return hmac.finish();
}

uint64_t CookieStore::LoadCookie() const {
  if (!defaults_) return 0;
  std::optional<platform::Data> stored = defaults_->dataForKey(kUserCookieKey);
  // A record longer than 48 bytes still passes; only the signed fields and the tag are read from
  // it.
  if (!stored || stored->size() < kRecordLength) return 0;
  // A fresh record of the signed fields; the padding is not looked at.
  uint8_t record[kRecordLength] = {};
  std::memcpy(record, stored->bytes(), 2);
  std::memcpy(record + kTimeOffset, stored->bytes() + kTimeOffset, 16);
  const platform::Data tag = ComputeTag(record, key_);
  // The size check keeps the 20-byte comparison within the computed tag.
  if (tag.size() != kTagLength ||
      !TagsEqual(tag.bytes(), stored->bytes() + kTagOffset, kTagLength)) {
    return 0;
  }
  uint64_t cookie;
  // Copied byte by byte, since the offset inside the stored data need not be aligned for uint64_t.
  std::memcpy(&cookie, stored->bytes() + kCookieOffset, sizeof cookie);
  return cookie;
}

uint64_t CookieStore::SaveCookie(uint64_t cookie) {
  if (!defaults_) return cookie;
  uint8_t record[kRecordLength] = {};
  const uint16_t version = 0;
  const double now = platform::Date::now().timeIntervalSinceReferenceDate();
  std::memcpy(record, &version, sizeof version);
  std::memcpy(record + kTimeOffset, &now, sizeof now);
  std::memcpy(record + kCookieOffset, &cookie, sizeof cookie);
  const platform::Data tag = ComputeTag(record, key_);
  std::memcpy(record + kTagOffset, tag.bytes(), kTagLength);
  defaults_->setData(kUserCookieKey, platform::Data(record, sizeof record));
  defaults_->synchronize();
  return cookie;
}

void CookieStore::DeleteCookie() {
  if (!defaults_) return;
  defaults_->removeObjectForKey(kUserCookieKey);
  defaults_->synchronize();
}

}  // namespace krvcore::braid

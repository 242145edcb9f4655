// The signed cookie record: its tag against OpenSSL's own HMAC, which bytes it protects, and the
// installation key in its private file.

#include "services/cookie_store.h"

#include <doctest/doctest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>

#include "platform/foundation/directories.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/user_defaults.h"
#include "services/braid_client_state.h"
#include "services/cookie_store_key.h"

using krvcore::braid::CookieStore;
using krvcore::braid::CookieStoreKey;

namespace {

// Deterministic 64-byte key whose byte i is seed + 7i modulo 256: seed 3 gives 3, 10, 17, and so
// on. Seeds 3 and 4 therefore give keys that differ in every byte.
platform::Data TestKey(uint8_t seed) {
  std::vector<uint8_t> key(64);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i * 7);
  return platform::Data(std::move(key));
}

platform::Data StoredRecord(platform::UserDefaults& defaults) {
  return defaults.dataForKey(CookieStore::kUserCookieKey).value_or(platform::Data());
}

// Stores a copy of the record with one byte XORed by 0x5A. The original stays untouched, so each
// probe in the loops below starts again from the saved record.
void StoreWithByteChanged(platform::UserDefaults& defaults, const platform::Data& record,
                          size_t offset) {
  platform::MutableData changed(record);
  changed.mutableBytes()[offset] ^= 0x5A;
  defaults.setData(CookieStore::kUserCookieKey, changed.take());
}

}  // namespace

TEST_CASE("The cookie record is signed over the bytes it names, and only those") {
  platform::testing::ScratchRoot root;
  auto defaults = std::make_shared<platform::UserDefaults>("CookieStoreTest");
  const platform::Data key = TestKey(3);
  CookieStore store(defaults, key);
  CHECK(store.LoadCookie() == 0);
  CHECK(store.SaveCookie(0x1122334455667788ull) == 0x1122334455667788ull);
  const platform::Data record = StoredRecord(*defaults);
  // The 48 bytes are a two-byte version, six unsigned bytes, the save time at 8, the cookie at 16,
  // the 20-byte HMAC-SHA1 tag at 24 and four trailing unsigned bytes.
  REQUIRE(record.size() == 48);
  CHECK(store.LoadCookie() == 0x1122334455667788ull);

  // The tag computed by OpenSSL directly over bytes 0-1, 8-15 and 16-23.
  std::vector<uint8_t> message(record.begin(), record.begin() + 2);
  message.insert(message.end(), record.begin() + 8, record.begin() + 24);
  unsigned char expected[EVP_MAX_MD_SIZE];
  unsigned int expectedLength = 0;
  HMAC(EVP_sha1(), key.bytes(), static_cast<int>(key.size()), message.data(), message.size(),
       expected, &expectedLength);
  REQUIRE(expectedLength == 20);
  CHECK(record.slice(24, 20) == platform::Data(expected, expectedLength));
  // Version 0, the cookie little-endian at 16, the time since 2001 at 8.
  CHECK(record[0] == 0);
  CHECK(record[1] == 0);
  CHECK(record[16] == 0x88);
  double saved;
  std::memcpy(&saved, record.bytes() + 8, sizeof saved);
  CHECK(saved > 0);

  // A change in the version, the time, the cookie or the tag, including the first and last byte of
  // each, must make the record unreadable.
  for (size_t offset : {0, 1, 8, 15, 16, 23, 24, 43}) {
    CAPTURE(offset);
    StoreWithByteChanged(*defaults, record, offset);
    CHECK(store.LoadCookie() == 0);
  }
  // Offsets 2-7 and 44-47 lie outside both the signed bytes and the tag, so changing them leaves
  // the cookie readable.
  for (size_t offset : {2, 5, 7, 44, 47}) {
    CAPTURE(offset);
    StoreWithByteChanged(*defaults, record, offset);
    CHECK(store.LoadCookie() == 0x1122334455667788ull);
  }
  // A record one byte short of the full length reads as no cookie.
  defaults->setData(CookieStore::kUserCookieKey, record.slice(0, 47));
  CHECK(store.LoadCookie() == 0);

  defaults->setData(CookieStore::kUserCookieKey, record);
  CHECK(CookieStore(defaults, TestKey(4)).LoadCookie() == 0);  // signed with another key
  store.DeleteCookie();
  CHECK_FALSE(defaults->objectForKey(CookieStore::kUserCookieKey).has_value());
  // With no defaults to write to, saving still answers the cookie it was given.
  CHECK(CookieStore(nullptr, key).SaveCookie(5) == 5);
}

TEST_CASE("The installation key is random, kept private, and read back") {
  platform::testing::ScratchRoot root;
  const platform::Data key = CookieStoreKey::InstallationKey();
  CHECK(key.size() == 64);
  const std::string directory =
      platform::Directories::directory(platform::Directories::Kind::Preferences).value();
  const std::string path = directory + "/" + CookieStoreKey::kFileName;
  CHECK(platform::testing::ModeOf(path) == 0600);
  CHECK(platform::testing::ModeOf(directory) == 0700);
  CHECK(CookieStoreKey::InstallationKey() == key);

  // A saved cookie survives a new store on the same installation, not a lost key.
  auto defaults = std::make_shared<platform::UserDefaults>("CookieKeyTest");
  CookieStore(defaults).SaveCookie(99);
  CHECK(CookieStore(defaults).LoadCookie() == 99);
  // A five-byte key file no longer has the key length, so a new installation key is made. The
  // record signed with the old key then reads as no cookie.
  platform::testing::WriteTextFile(path, "short");
  CHECK(CookieStore(defaults).LoadCookie() == 0);
  CHECK(CookieStoreKey::InstallationKey() != key);
}

TEST_CASE("The client state takes a cookie once and keeps it across restarts") {
  platform::testing::ScratchRoot root;
  auto defaults = std::make_shared<platform::UserDefaults>("ClientStateCookie");
  KRVBRAIDClientState state(defaults, TestKey(9));
  CHECK(state.userCookie() == 0);
  // A zero cookie is ignored, and once a cookie is held a later one does not replace it, so 5
  // stays and 77 is dropped.
  state.updateUserCookie(0);
  CHECK(state.userCookie() == 0);
  state.updateUserCookie(5);
  state.updateUserCookie(77);
  CHECK(state.userCookie() == 5);
  // A new state over the same defaults and key reads the stored cookie, as it would after a
  // restart.
  CHECK(KRVBRAIDClientState(defaults, TestKey(9)).userCookie() == 5);
  // Clearing the server tokens removes the cookie both in memory and in the stored defaults.
  state.clearPXHServerTokens();
  CHECK(state.userCookie() == 0);
  CHECK(KRVBRAIDClientState(defaults, TestKey(9)).userCookie() == 0);
}

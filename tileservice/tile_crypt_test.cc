/*
 * Tests the tile cipher: the RC4 keystream of KRVTileCrypt against the RFC 6229 vectors, the key
 * derivation for single tiles, the one-byte fast scramble, and the tile reader going through
 * KRVTileCryptCipher on both of its paths. KRVTileCrypt's load, clear and key-check calls are
 * static, so the loaded key outlives any one cipher object. LoadedTestKey loads it for one test
 * and clears it at the end, and tests that clear it midway reload it or end soon after. The reader
 * tests build records by hand, with a plain header and a payload that is enciphered or scrambled,
 * then check which records unpack.
 */
#include "tileservice/tile_crypt.h"

#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/exception.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile_test_support.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt_cipher.h"

using krvcore::cachestorage::KRVTileCrypt;

namespace {

// Turns hex digit pairs into bytes, two digits per byte; a trailing odd digit is dropped, and a
// pair that is not hex makes std::stoul throw.
std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (size_t n = 0; n + 1 < text.size(); n += 2) {
    const std::string pair(text.substr(n, 2));
    bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

// The test key of the build, loaded for the length of one test.
struct LoadedTestKey {
  // The destructor clears the key even if the test already cleared it, so the next test starts
  // with no key loaded.
  LoadedTestKey() { KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len); }
  ~LoadedTestKey() { KRVTileCrypt::ClearKey(); }
};

}  // namespace

// Each vector gives the 16 keystream bytes found at an offset. The test builds a fresh cipher per
// vector with that offset as its discard count, so offset 768 checks the first bytes a tile key
// uses after kTileKeystreamDiscard.
TEST_CASE("RC4 keystreams of 256-bit keys match RFC 6229 at every listed offset") {
  struct Vector {
    unsigned long offset;
    const char* keystream;
  };
  struct Key {
    const char* key;
    std::vector<Vector> vectors;
  };
  const std::vector<Key> keys = {
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
       {{0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
        {16, "cfa45c9f7e714b54bdfa80027cb14380"},
        {240, "114ae344ded71b35f2e60febad727fd8"},
        {256, "02e1e7056b0f623900496422943e97b6"},
        {496, "91cb93c787964e10d9527d999c6f936b"},
        {512, "49b18b42f8e8367cbeb5ef104ba1c7cd"},
        {752, "87084b3ba700bade955610672745b374"},
        {768, "e7a7b9e9ec540d5ff43bdb12792d1b35"},
        {1008, "c799b596738f6b018c76c74b1759bd90"},
        {1024, "7fec5bfd9f9b89ce6548309092d7e958"},
        {1520, "40f250b26d1f096a4afd4c340a588815"},
        {1536, "3e34135c79db010200767651cf263073"},
        {2032, "f656abccf88dd827027b2ce917d464ec"},
        {2048, "18b62503bfbc077fbabb98f20d98ab34"},
        {3056, "8aed95ee5b0dcbfbef4eb21d3a3f52f9"},
        {3072, "625a1ab00ee39a5327346bddb01a9c18"},
        {4080, "a13a7c79c7e119b5ab0296ab28c300b9"},
        {4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"}}},
      {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a",
       {{0, "dd5bcb0018e922d494759d7c395d02d3"},
        {16, "c8446f8f77abf737685353eb89a1c9eb"},
        {240, "af3e30f9c095045938151575c3fb9098"},
        {256, "f8cb6274db99b80b1d2012a98ed48f0e"},
        {496, "25c3005a1cb85de076259839ab7198ab"},
        {512, "9dcbc183e8cb994b727b75be3180769c"},
        {752, "a1d3078dfa9169503ed9d4491dee4eb2"},
        {768, "8514a5495858096f596e4bcd66b10665"},
        {1008, "5f40d59ec1b03b33738efa60b2255d31"},
        {1024, "3477c7f764a41baceff90bf14f92b7cc"},
        {1520, "ac4e95368d99b9eb78b8da8f81ffa795"},
        {1536, "8c3c13f8c2388bb73f38576e65b7c446"},
        {2032, "13c4b9c1dfb66579eddd8a280b9f7316"},
        {2048, "ddd27820550126698efaadc64b64f66e"},
        {3056, "f08f2e66d28ed143f3a237cf9de73559"},
        {3072, "9ea36c525531b880ba124334f57b0b70"},
        {4080, "d5a39e3dfcc50280bac4a6b5aa0dca7d"},
        {4096, "370b1c1fe655916d97fd0d47ca1d72b8"}}},
  };
  for (const Key& key : keys) {
    const std::vector<uint8_t> keyBytes = Hex(key.key);
    REQUIRE(keyBytes.size() == 32);
    for (const Vector& vector : key.vectors) {
      CAPTURE(key.key);
      CAPTURE(vector.offset);
      // The discard count reaches the offset; enciphering zeros shows the keystream.
      std::vector<uint8_t> zeros(16, 0);
      // The form without a length is given exactly the 32 bytes that the REQUIRE above checks.
      KRVTileCrypt crypt(reinterpret_cast<const signed char*>(keyBytes.data()), vector.offset);
      crypt.Crypt(zeros.data(), 0, zeros.size());
      CHECK(zeros == Hex(vector.keystream));
    }
  }
  // One cipher from offset 0 runs over 5, then 0, then 27 bytes, 32 in all, which must equal the
  // offset-0 and offset-16 vectors back to back; a cipher that restarted its stream on each call
  // would repeat the first 5 bytes instead.
  SUBCASE("successive calls continue one keystream") {
    const std::vector<uint8_t> keyBytes = Hex(keys[0].key);
    KRVTileCrypt crypt(keyBytes.data(), keyBytes.size(), 0);
    std::vector<uint8_t> buffer(32, 0);
    crypt.Crypt(buffer.data(), 0, 5);
    crypt.Crypt(buffer.data(), 5, 0);  // zero bytes: neither data nor state changes
    crypt.Crypt(buffer.data(), 5, 27);
    CHECK(buffer == [&] {
      auto both = Hex(keys[0].vectors[0].keystream);
      auto second = Hex(keys[0].vectors[1].keystream);
      both.insert(both.end(), second.begin(), second.end());
      return both;
    }());
  }
}

TEST_CASE("Per-tile keys decipher what they encipher") {
  LoadedTestKey key;
  std::vector<uint8_t> plain(300);
  // Varied bytes (n * 7 + 3, wrapping at 256), so an enciphered byte and a plain one can be told
  // apart at every position.
  for (size_t n = 0; n < plain.size(); ++n) plain[n] = static_cast<uint8_t>(n * 7 + 3);

  SUBCASE("40-byte key with a discarded keystream, in place over a range") {
    uint8_t tileKey[KRVTileCrypt::kTileKey40Length];
    // Inputs are x 1205, y 2911, zoom 13, protocol version 9, tile version 4 and a 64-bit hash
    // key; the same key serves both passes below.
    KRVTileCrypt::GenerateKey40ForTile(1205, 2911, 13, 9, 4, 0x0123456789abcdefLL, tileKey);
    platform::MutableData data(platform::Data(plain.data(), plain.size()));
    // The range is bytes 10 to 259: bytes 0 to 9 and 260 to 299 must come out untouched, and the
    // range itself must change.
    KRVTileCrypt(tileKey, sizeof tileKey, 1024).CryptMutableData(data, 10, 250);
    const std::vector<uint8_t> enciphered = data.toData().toVector();
    CHECK(std::equal(plain.begin(), plain.begin() + 10, enciphered.begin()));
    CHECK(std::equal(plain.begin() + 260, plain.end(), enciphered.begin() + 260));
    CHECK_FALSE(std::equal(plain.begin() + 10, plain.begin() + 260, enciphered.begin() + 10));
    // A second pass with the same key and discard makes the same keystream, and XORing it again
    // restores the plain bytes.
    KRVTileCrypt(tileKey, sizeof tileKey, 1024).CryptMutableData(data, 10, 250);
    CHECK(data.toData().toVector() == plain);
    // 200 + 101 reaches past the 300 bytes, so this throws; the check after it shows that no byte
    // was changed before the throw.
    CHECK_THROWS_AS(KRVTileCrypt(tileKey, sizeof tileKey, 0).CryptMutableData(data, 200, 101),
                    platform::Exception);
    CHECK(data.toData().toVector() == plain);
  }
  SUBCASE("key layouts") {
    uint8_t five[32], four[32], forty[40];
    // The five-argument form takes the protocol and tile versions separately, and the
    // four-argument form takes one value in their place; x is -2 to show how a negative coordinate
    // is written.
    KRVTileCrypt::GenerateKeyForTile(-2, 0x01020304, 17, 0x1234, 0x10005, five);
    KRVTileCrypt::GenerateKeyForTile(-2, 0x01020304, 17, 0x0a0b0c0d, four);
    KRVTileCrypt::GenerateKey40ForTile(-2, 0x01020304, 17, 0x1234, 0x10005, -1, forty);
    // Bytes 16 to 31 of each key hold the inputs in order, big-endian; only the low two bytes of
    // the tile version 0x10005 appear.
    CHECK(Hex("fffffffe01020304000000111234"
              "0005") == std::vector<uint8_t>(five + 16, five + 32));
    CHECK(Hex("fffffffe01020304000000110a0b0c0d") == std::vector<uint8_t>(four + 16, four + 32));
    // The 40-byte key is the five-argument key followed by the hash key, and -1 gives eight 0xff
    // bytes.
    CHECK(std::memcmp(five, forty, 32) == 0);
    CHECK(std::vector<uint8_t>(forty + 32, forty + 40) == std::vector<uint8_t>(8, 0xff));
    // The two forms mix the key parts differently.
    CHECK(std::memcmp(five, four, 16) != 0);
  }
  // Any protocol version below the minimum gives the same key as 0, while the minimum itself gives
  // a different one.
  SUBCASE("protocol versions below the minimum count as 0") {
    uint8_t low[32], zero[32], minimum[32];
    const int32_t min = krvcore::cachestorage::keys::kMinimumProtocolVersion;
    KRVTileCrypt::GenerateKeyForTile(5, 6, 7, min - 1, 2, low);
    KRVTileCrypt::GenerateKeyForTile(5, 6, 7, 0, 2, zero);
    KRVTileCrypt::GenerateKeyForTile(5, 6, 7, min, 2, minimum);
    CHECK(std::memcmp(low, zero, 32) == 0);
    CHECK(std::memcmp(minimum, zero, 32) != 0);
  }
  // Clearing the key changes the first 16 bytes of a derived key, so those bytes depend on the
  // loaded key. The key is loaded again before the length checks, so the test ends in the state
  // LoadedTestKey expects.
  SUBCASE("the mixed key depends on the loaded key, and clearing it changes the keys") {
    uint8_t loaded[32], cleared[32];
    KRVTileCrypt::GenerateKeyForTile(1, 2, 3, 4, 5, loaded);
    KRVTileCrypt::ClearKey();
    CHECK_FALSE(KRVTileCrypt::IsKeyLoaded());
    KRVTileCrypt::GenerateKeyForTile(1, 2, 3, 4, 5, cleared);
    CHECK(std::memcmp(loaded, cleared, 16) != 0);
    KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
    CHECK(KRVTileCrypt::IsKeyLoaded());
    // A 15-byte key file and a zero-length cipher key are both refused with an exception.
    CHECK_THROWS_AS(KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, 15), platform::Exception);
    CHECK_THROWS_AS(KRVTileCrypt(KRVx_rwv_k2_bin, 0, 0), platform::Exception);
  }
}

TEST_CASE("The fast variant XORs one key byte from an offset") {
  LoadedTestKey key;
  const platform::Data data = platform::Data::fromString("header-payload bytes");
  const platform::Data scrambled = KRVTileCrypt::ObfuscationFast(data, 7);
  CHECK(scrambled.size() == data.size() - 7);
  const uint8_t keyByte = scrambled[0] ^ data[7];
  for (size_t n = 0; n < scrambled.size(); ++n) CHECK((scrambled[n] ^ keyByte) == data[n + 7]);
  // Scrambling twice restores the bytes. An offset equal to the size gives empty data, and one
  // past it throws.
  CHECK(KRVTileCrypt::ObfuscationFast(scrambled, 0) == data.slice(7));
  CHECK(KRVTileCrypt::ObfuscationFast(data, data.size()).empty());
  CHECK_THROWS_AS(KRVTileCrypt::ObfuscationFast(data, data.size() + 1), platform::Exception);
}

// The record keeps its header plain and scrambles only the payload after tileEncodedHeaderSize;
// edition 7 lies below the minimum protocol version, so the reader takes the fast path, as the
// next test's cases also show.
TEST_CASE("The tile reader deciphers, inflates and decodes through the tile cipher") {
  using namespace vector_tile_test;
  auto message = KRVx_TVBCClientVectorTile::message();
  message->setTileOptions(Options(1, 1));
  message->setMajorEpoch(21);
  const platform::Data plain = Record(*message, 7, 3);
  platform::MutableData record;
  record.append(plain.slice(0, KRVVectorTile::tileEncodedHeaderSize()));
  KRVVectorTileReaderOptions options;
  options.cipher = std::make_shared<KRVTileCryptCipher>();
  auto read = [&](const platform::Data& bytes) {
    return KRVVectorTile::unpackedWithTileCoords(Coords(14, 100, 200), nullptr, bytes, false, 0,
                                                 KRVTileTypeBase(), 1000, options);
  };
  {
    LoadedTestKey key;
    // Scrambling needs the loaded key. Read back, the record gives the data version 7, the
    // per-tile epoch 3 and the major epoch 21 that were put in.
    record.append(KRVTileCrypt::ObfuscationFast(plain, KRVVectorTile::tileEncodedHeaderSize()));
    const platform::Data enciphered = record.take();
    auto tile = read(enciphered);
    REQUIRE(tile);
    CHECK(tile->dataVersion() == 7);
    CHECK(tile->perTileEpoch() == 3);
    CHECK(tile->majorEpoch() == 21);
    // The record without scrambling does not read: the reader descrambles it too, and the bytes
    // that come out do not decode.
    CHECK_FALSE(read(plain));
    KRVTileCrypt::ClearKey();
    // Without a key the cipher refuses rather than hand over wrong bytes.
    CHECK_FALSE(options.cipher->descrambledData(enciphered, 8));
  }
}

// An edition's protocol version is its high half. Editions 7 and -1 give none, minimum - 1 falls
// just below the threshold, and minimum and 0x7FFF are on the per-tile path. Each case checks that
// its record reads, that the other path's bytes fail, and, for per-tile cases, that a key made for
// x 101 fails at x 100.
TEST_CASE("The reader takes the per-tile key for records of the minimum protocol version on") {
  using namespace vector_tile_test;
  LoadedTestKey key;
  auto message = KRVx_TVBCClientVectorTile::message();
  message->setTileOptions(Options(1, 1));
  message->setMajorEpoch(9);
  const platform::Data plain = Record(*message, 0, 2);
  const size_t header = KRVVectorTile::tileEncodedHeaderSize();
  KRVVectorTileReaderOptions options;
  options.cipher = std::make_shared<KRVTileCryptCipher>();
  auto tileType = KRVTileTypeBase();
  const int32_t minimum = krvcore::cachestorage::keys::kMinimumProtocolVersion;

  // The record of an edition, its payload enciphered with the tile's own key or scrambled.
  auto record = [&](int32_t edition, bool perTile, int32_t x) {
    platform::MutableData out;
    // populateHeaderForEdition writes the plain header; only the payload after it is enciphered or
    // scrambled.
    KRVVectorTile::populateHeaderForEdition(edition, 2, &out);
    platform::MutableData payload(plain.slice(header));
    if (perTile) {
      // The fields match what the reader derives: x from the caller (100 to match the read, 101 to
      // miss), y 200 and zoom 14 from the read's coordinates, both versions split from the
      // edition, and the hash key from the tile type's flags.
      KRVTileCryptCipher::cryptTile({x, 200, 14, KRVVectorTile::protocolVersionOfEdition(edition),
                                     KRVVectorTile::tileVersionOfEdition(edition),
                                     static_cast<int64_t>(tileType->tileFlags())},
                                    payload, 0, payload.size());
      out.append(payload.take());
    } else {
      out.append(KRVTileCrypt::ObfuscationFast(payload.take(), 0));
    }
    return out.take();
  };
  auto read = [&](const platform::Data& bytes) {
    return KRVVectorTile::unpackedWithTileCoords(Coords(14, 100, 200), nullptr, bytes, false, 0,
                                                 tileType, 1000, options);
  };
  struct Case {
    int32_t edition;
    bool perTile;
  };
  const Case cases[] = {
      {7, false},
      {-1, false},  // no edition
      {KRVVectorTile::editionWithProtocolVersion(minimum - 1, 40), false},
      {KRVVectorTile::editionWithProtocolVersion(minimum, 40), true},
      {KRVVectorTile::editionWithProtocolVersion(0x7FFF, 0xFFFF), true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.edition);
    auto tile = read(record(c.edition, c.perTile, 100));
    REQUIRE(tile);
    CHECK(tile->majorEpoch() == 9);
    // The tile's data version is the whole edition value, -1 included.
    CHECK(tile->dataVersion() == c.edition);
    // The other path's bytes do not read.
    CHECK_FALSE(read(record(c.edition, !c.perTile, 100)));
    // A per-tile record made for another tile does not read here.
    if (c.perTile) CHECK_FALSE(read(record(c.edition, true, 101)));
  }
  // The record is built while the key is loaded; only the read runs without it.
  SUBCASE("without a key the per-tile path refuses") {
    const platform::Data bytes =
        record(KRVVectorTile::editionWithProtocolVersion(minimum, 1), true, 100);
    KRVTileCrypt::ClearKey();
    CHECK_FALSE(read(bytes));
  }
}

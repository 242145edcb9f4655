/*
 * Checks feature identifiers from end to end. It covers the hash rule against fixed values, and
 * accepted and refused texts, each accepted text with a print-and-reparse round trip. It also
 * covers equality, order, the zero-cell-id comparison and reading identifiers out of links. A last
 * case checks the indoor and style identifier types only through their printed and compared
 * values.
 */
#include "model/feature_id.h"

#include <doctest/doctest.h>

#include <string>

#include "model/indoor_id.h"
#include "model/style_id.h"

using krvcore::model::FeatureID;
using krvcore::model::IndoorID;
using krvcore::model::MakeFeatureIDWithURLString;
using krvcore::model::StyleID;

TEST_CASE("feature identifier hashes") {
  // Traced through FeatureHash: cell 1 puts 0x100000000 into the mix, which is shifted left four
  // bits and then xored with fingerprint 2.
  CHECK(FeatureID(1, 2).hash() == 0x1000000002ull);
  CHECK(FeatureID(0x123456789ull).hash() == 0x23456799ull);
  CHECK(FeatureID(0, 0x123456789ull).hash() == 0x23456799ull);
  // With a zero cell id the rule reduces to a shifted mix of the fingerprint.
  for (uint64_t f : {0x0ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull, 0x1234abcd5678ef90ull}) {
    // With cell 0, only the fingerprint's high word, moved up four bits, mixes with its low word.
    CHECK(FeatureID(f).hash() == (((f >> 28) & 0xFFFFFFFF0ull) ^ (f & 0xFFFFFFFFull)));
  }
}

TEST_CASE("feature identifiers parse and print") {
  struct Case {
    const char* text;
    bool valid;
    uint64_t cell, fingerprint;
  };
  // The refused texts include the uppercase "0X" in either place, and a trailing space. There is
  // also a ';' with no ':', which is read as decimal and stops at 'x'. The rest are an empty cell
  // id, a missing fingerprint, a '-' sign and a fingerprint one hex digit too long.
  const Case cases[] = {
      {"0x1:0x2", true, 1, 2},
      {"0xabcdef0123456789:0xffffffffffffffff", true, 0xabcdef0123456789ull, ~0ull},
      {"12345", true, 0, 12345},
      {" 42", true, 0, 42},
      {"a,b,42", true, 0, 42},
      {"18446744073709551615", true, 0, ~0ull},
      {"a,42", false, 0, 0},
      {"", false, 0, 0},
      {"1234567890123456789012", false, 0, 0},  // 22 characters
      {"999999999999999999999", false, 0, 0},   // 21 digits, past 2^64 - 1
      {"0X1:0x2", false, 0, 0},
      {"0x1:0x2 ", false, 0, 0},
      {"0x1;0x2", false, 0, 0},
      {"0x1:0X2", false, 0, 0},
      {"0x:0x2", false, 0, 0},
      {"0x1:", false, 0, 0},
      {"12a", false, 0, 0},
      {"-1", false, 0, 0},
      {"0x1:0x1ffffffffffffffff", false, 0, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const FeatureID id(c.text);
    CHECK(id.valid() == c.valid);
    CHECK(id.cell_id() == c.cell);
    CHECK(id.fingerprint() == c.fingerprint);
    if (c.valid) {
      // Printing and parsing again gives the same identifier.
      CHECK(FeatureID(id.StringValue().c_str()) == id);
      CHECK(FeatureID(id.ServerString().c_str()) == id);
      CHECK(id.hash() == FeatureID(c.cell, c.fingerprint).hash());
    } else {
      CHECK(id.StringValue().empty());
      CHECK(id.ServerString().empty());
      // A failed parse leaves the default identifier, whose hash is zero.
      CHECK(id.hash() == 0);
    }
  }
  CHECK_FALSE(FeatureID(static_cast<const char*>(nullptr)).valid());
  CHECK(FeatureID("0x1:0x2").StringValue() == "0x1:0x2");
  CHECK(FeatureID("0x1:0x2").ServerString() == "0x1:0x2");
  CHECK(FeatureID("12345").ServerString() == "12345");
  CHECK(FeatureID("12345").StringValue() == "0x0:0x3039");
}

TEST_CASE("feature identifiers compare") {
  CHECK(FeatureID() == FeatureID(0, 0));
  // Equality ignores valid_, so the default identifier equals an explicit (0, 0) even though their
  // validity differs.
  CHECK(FeatureID().valid() != FeatureID(0, 0).valid());
  CHECK(FeatureID(1, 5) < FeatureID(2, 0));
  CHECK(FeatureID(1, 5) < FeatureID(1, 6));
  CHECK_FALSE(FeatureID(1, 5) < FeatureID(1, 5));
  // A zero cell id on either side reduces the test to the fingerprints alone.
  CHECK(FeatureID(1, 5).IsEqualWithAllowedZeroCellID(FeatureID(0, 5)));
  CHECK(FeatureID(0, 5).IsEqualWithAllowedZeroCellID(FeatureID(1, 5)));
  CHECK_FALSE(FeatureID(1, 5).IsEqualWithAllowedZeroCellID(FeatureID(2, 5)));
  CHECK_FALSE(FeatureID(0, 5).IsEqualWithAllowedZeroCellID(FeatureID(0, 6)));
  CHECK(std::hash<FeatureID>()(FeatureID(3, 4)) == FeatureID(3, 4).hash());
}

TEST_CASE("feature identifiers from links") {
  const FeatureID a = MakeFeatureIDWithURLString("https://maps.example/place?ftid=0x1:0x2&z=3");
  CHECK(a.valid());
  CHECK(a == FeatureID(1, 2));
  const FeatureID b = MakeFeatureIDWithURLString("place?cid=42");
  CHECK(b.valid());
  CHECK(b == FeatureID(0, 42));
  CHECK(MakeFeatureIDWithURLString("place?q=x&ftid=0x3:0x4") == FeatureID(3, 4));
  // ftid is chosen even when cid also appears.
  CHECK(MakeFeatureIDWithURLString("place?ftid=0x3:0x4&cid=9") == FeatureID(3, 4));
  // Without a '?', no key is looked for.
  CHECK_FALSE(MakeFeatureIDWithURLString("ftid=0x1:0x2").valid());
  CHECK_FALSE(MakeFeatureIDWithURLString("place?z=3").valid());
  // A key whose value fails to parse gives an invalid identifier; the parser does not fall back to
  // cid.
  CHECK_FALSE(MakeFeatureIDWithURLString("place?ftid=zz").valid());
  CHECK_FALSE(MakeFeatureIDWithURLString("").valid());
  CHECK_FALSE(MakeFeatureIDWithURLString(nullptr).valid());
}

TEST_CASE("indoor and style identifiers") {
  const IndoorID level("0x5:0x6");
  CHECK(level.valid());
  // Observed values only: this indoor identifier hashes to its fingerprint.
  CHECK(level.hash() == 6);
  CHECK(level.StringValue() == "0x5:0x6");
  CHECK(IndoorID(77).ServerString() == "77");
  CHECK(IndoorID(1, 2) == IndoorID("0x1:0x2"));
  CHECK_FALSE(IndoorID("bad").valid());
  CHECK(IndoorID("bad").StringValue().empty());
  // Style identifiers print their two numbers joined by '_', and the first one is signed.
  CHECK(StyleID{42, 2}.StringValue() == "42_2");
  CHECK(StyleID{-7, 18446744073709551615ull}.StringValue() == "-7_18446744073709551615");
  CHECK(StyleID{1, 2} < StyleID{1, 3});
  CHECK(StyleID{1, 2} == StyleID{1, 2});
}

// Field options: the generator writes what a schema gives a field into the field's row, and the
// field descriptor parses it once, with the registry of the field's file root.

#include <doctest/doctest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "proto/messages/descriptor.pb.h"
#include "proto/pb_test_bytes.h"
#include "proto/pb_test_support.h"
#include "proto/testdata/field_options.pb.h"

namespace {

using OptionsRoot = KRVx_TSTOFieldOptionsRoot;
using Options = std::shared_ptr<KRVx_PBFieldOptions>;

// The options bytes of a row without their length prefix, or empty data.
platform::Data RowOptions(const KRVx_PBFieldDescriptor* field) {
  const uint8_t* bytes = field->description()->fieldOptionsBytes;
  if (bytes == nullptr) return {};
  uint32_t length = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
                    uint32_t{bytes[3]};
  return platform::Data(bytes + 4, length);
}

// One field of the test schema: the options the schema gives it, as protobufjs's JSON of the
// field options (empty: no options at all) and as the message the runtime must parse.
struct OptionsCase {
  uint32_t number;
  const char* json;
  std::function<void(KRVx_PBFieldOptions&)> build;
};

std::vector<OptionsCase> Cases() {
  return {
      {1, "", nullptr},
      {2, R"({"packed":true})", [](KRVx_PBFieldOptions& o) { o.setPacked(true); }},
      {3, R"({"deprecated":true})", [](KRVx_PBFieldOptions& o) { o.setDeprecated(true); }},
      {4,
       R"({".krvtest.options.unit":1,".krvtest.options.scale":-3,)"
       R"(".krvtest.options.tolerance":0.25})",
       [](KRVx_PBFieldOptions& o) {
         o.setExtension(OptionsRoot::unit(), PBBoxedNumber::make(int64_t{KRVx_TSTOUnit_UnitMetre}));
         o.setExtension(OptionsRoot::scale(), PBBoxedNumber::make(int64_t{-3}));
         o.setExtension(OptionsRoot::tolerance(), PBBoxedNumber::make(0.25));
       }},
      {5, R"({"packed":true,"deprecated":true,".krvtest.options.alias":["d","delta"]})",
       [](KRVx_PBFieldOptions& o) {
         o.setPacked(true);
         o.setDeprecated(true);
         o.addExtension(OptionsRoot::alias(), PBBoxedString::make("d"));
         o.addExtension(OptionsRoot::alias(), PBBoxedString::make("delta"));
       }},
      {6, R"({"deprecated":false,".krvtest.options.caption":"Legacy \"flag\""})",
       [](KRVx_PBFieldOptions& o) {
         o.setDeprecated(false);
         o.setExtension(OptionsRoot::caption(), PBBoxedString::make("Legacy \"flag\""));
       }},
      // (sensitive) steers the generator only; it is no field option.
      {7, "", nullptr},
      {8, R"({".krvtest.options.mask":4278255360})",
       [](KRVx_PBFieldOptions& o) {
         o.setExtension(OptionsRoot::mask(), PBBoxedNumber::make(uint64_t{0xff00ff00}));
       }},
  };
}

const KRVx_PBFieldDescriptor* ReadingField(uint32_t number) {
  const KRVx_PBFieldDescriptor* field = KRVx_TSTOReading::descriptor()->fieldWithNumber(number);
  REQUIRE(field != nullptr);
  return field;
}

}  // namespace

TEST_CASE("Field options parse from the rows with the registry of the file root") {
  for (const OptionsCase& c : Cases()) {
    CAPTURE(c.number);
    const KRVx_PBFieldDescriptor* field = ReadingField(c.number);
    const KRVx_PBFieldOptions* options = field->fieldOptions();
    if (c.build == nullptr) {
      CHECK(field->description()->fieldOptionsBytes == nullptr);
      CHECK(options == nullptr);
      continue;
    }
    REQUIRE(options != nullptr);
    auto expected = KRVx_PBFieldOptions::message();
    c.build(*expected);
    CHECK(options->isEqual(*expected));
    // The root's registry knew every custom option, so none stayed unknown.
    CHECK(options->unknownFields() == nullptr);
    CHECK(options->data() == RowOptions(field));
    CHECK(field->fieldOptions() == options);  // parsed once, then kept
  }
  SUBCASE("without the root's registry the custom options would stay unknown") {
    auto bare = KRVx_PBFieldOptions::parseFromData(RowOptions(ReadingField(4)));
    REQUIRE(bare->unknownFields() != nullptr);
    CHECK(bare->unknownFields()->countOfFields() == 3);
    CHECK_FALSE(bare->hasExtension(OptionsRoot::unit()));
  }
  SUBCASE("the packed flag of the row and the packed option agree") {
    CHECK(ReadingField(2)->isPackable());
    CHECK(ReadingField(2)->fieldOptions()->packed());
    CHECK_FALSE(ReadingField(1)->isPackable());
  }
  SUBCASE("catalogue fields carry their options too") {
    const KRVx_PBFieldDescriptor* path =
        KRVx_PBSourceCodeInfo_Location::descriptor()->fieldWithNumber(1);
    REQUIRE(path->fieldOptions() != nullptr);
    CHECK(path->fieldOptions()->packed());
    CHECK(KRVx_PBSourceCodeInfo_Location::descriptor()->fieldWithNumber(3)->fieldOptions() ==
          nullptr);
  }
}

TEST_CASE("Options bytes agree with protobufjs's encoding of the field options") {
  for (const OptionsCase& c : Cases()) {
    if (c.build == nullptr) continue;
    CAPTURE(c.number);
    bool ok = false;
    std::string theirs =
        PBTestRunMessageCheck("encode", "krv.pb.FieldOptions", c.json, &ok,
                              "proto/messages/descriptor.proto proto/testdata/field_options.proto");
    REQUIRE(ok);
    CHECK(RowOptions(ReadingField(c.number)).hexString() == theirs);
  }
}

TEST_CASE("Options bytes that are empty or do not parse give no options") {
  // Rows as a generator would lay them out, each with its own options bytes.
  const uint8_t empty[] = {0, 0, 0, 0};
  const uint8_t truncated[] = {0, 0, 0, 1, 0x10};             // packed, its value missing
  const uint8_t endGroup[] = {0, 0, 0, 3, 0x10, 0x01, 0x0c};  // a stray end-group tag
  const uint8_t lengthPastEnd[] = {0, 0, 0, 2, 0x0a, 0x05};   // a length running past the end
  const uint8_t packed[] = {0, 0, 0, 2, 0x10, 0x01};
  // An option that no registry knows is kept as an unknown field.
  const uint8_t foreign[] = {0, 0, 0, 4, 0x80, 0xb5, 0x18, 0x01};
  struct Row {
    std::string name;
    const uint8_t* bytes;
    bool parses;
  } rows[] = {
      {"none", nullptr, false},           {"empty", empty, false},
      {"truncated", truncated, false},    {"end group", endGroup, false},
      {"past end", lengthPastEnd, false}, {"packed", packed, true},
      {"foreign", foreign, true},
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    PBMessageFieldDescription description{
        "value",          1, 0,         PBMessageFieldDescription::FlagOptional,
        KRVx_PBTypeInt32, 0, row.bytes, {.raw = 0},
        {.none = nullptr}};
    KRVx_PBFieldDescriptor field(&description, nullptr);
    const KRVx_PBFieldOptions* options = field.fieldOptions();
    REQUIRE((options != nullptr) == row.parses);
    if (options != nullptr) CHECK(options->data() == platform::Data(row.bytes + 4, row.bytes[3]));
  }
}

TEST_CASE("Threads that ask for a field's options first all get the same message") {
  const uint8_t bytes[] = {0, 0, 0, 4, 0x10, 0x01, 0x18, 0x01};
  PBMessageFieldDescription description{
      "valueArray",     1, 0,     PBMessageFieldDescription::FlagRepeated,
      KRVx_PBTypeInt32, 0, bytes, {.raw = 0},
      {.none = nullptr}};
  KRVx_PBFieldDescriptor field(&description, &OptionsRoot::extensionRegistry);
  std::vector<const KRVx_PBFieldOptions*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = field.fieldOptions(); });
  }
  for (std::thread& thread : threads) thread.join();
  REQUIRE(seen[0] != nullptr);
  CHECK(seen[0]->packed());
  CHECK(seen[0]->deprecated());
  for (const KRVx_PBFieldOptions* options : seen) CHECK(options == seen[0]);
}

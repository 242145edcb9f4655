// Descriptor schema messages: field tables, option defaults, enum numbers, the retired file
// option 14, field options carrying options from other files, and the Objective-C file options
// extension.

#include <doctest/doctest.h>

#include <string>

#include "proto/messages/descriptor.pb.h"
#include "proto/messages/message_table_checks.h"
#include "proto/messages/objectivec_descriptor.pb.h"
#include "proto/pb_test_bytes.h"
#include "proto/unknown_field_set.h"

namespace descriptor_schema_messages_cases {

using namespace message_table_checks;

// Every row below goes through the shared helpers, which capture the message name and field
// number, so a failure names the entry that disagrees with the schema.
TEST_CASE("Descriptor schema messages have the fields of their tables") {
  // The third value is the descriptor's full field count, not the number of sample rows below, so
  // adding or dropping any field of a message fails that message's row.
  const MessageShape shapes[] = {
      {KRVx_PBFileDescriptorSet::descriptor, "KRVx_PBFileDescriptorSet", 1},
      {KRVx_PBFileDescriptorProto::descriptor, "KRVx_PBFileDescriptorProto", 12},
      {KRVx_PBDescriptorProto::descriptor, "KRVx_PBDescriptorProto", 10},
      {KRVx_PBDescriptorProto_ExtensionRange::descriptor, "KRVx_PBDescriptorProto_ExtensionRange", 2},
      {KRVx_PBDescriptorProto_ReservedRange::descriptor, "KRVx_PBDescriptorProto_ReservedRange", 2},
      {KRVx_PBFieldDescriptorProto::descriptor, "KRVx_PBFieldDescriptorProto", 10},
      {KRVx_PBOneofDescriptorProto::descriptor, "KRVx_PBOneofDescriptorProto", 1},
      {KRVx_PBEnumDescriptorProto::descriptor, "KRVx_PBEnumDescriptorProto", 3},
      {KRVx_PBEnumValueDescriptorProto::descriptor, "KRVx_PBEnumValueDescriptorProto", 3},
      {KRVx_PBServiceDescriptorProto::descriptor, "KRVx_PBServiceDescriptorProto", 4},
      {KRVx_PBMethodDescriptorProto::descriptor, "KRVx_PBMethodDescriptorProto", 6},
      {KRVx_PBStreamDescriptorProto::descriptor, "KRVx_PBStreamDescriptorProto", 4},
      {KRVx_PBFileOptions::descriptor, "KRVx_PBFileOptions", 34},
      {KRVx_PBMessageOptions::descriptor, "KRVx_PBMessageOptions", 9},
      {KRVx_PBFieldOptions::descriptor, "KRVx_PBFieldOptions", 11},
      {KRVx_PBFieldOptions_UpgradedOption::descriptor, "KRVx_PBFieldOptions_UpgradedOption", 2},
      {KRVx_PBEnumOptions::descriptor, "KRVx_PBEnumOptions", 4},
      {KRVx_PBEnumValueOptions::descriptor, "KRVx_PBEnumValueOptions", 2},
      {KRVx_PBServiceOptions::descriptor, "KRVx_PBServiceOptions", 4},
      {KRVx_PBMethodOptions::descriptor, "KRVx_PBMethodOptions", 21},
      {KRVx_PBStreamOptions::descriptor, "KRVx_PBStreamOptions", 13},
      {KRVx_PBUninterpretedOption::descriptor, "KRVx_PBUninterpretedOption", 7},
      {KRVx_PBUninterpretedOption_NamePart::descriptor, "KRVx_PBUninterpretedOption_NamePart", 2},
      {KRVx_PBSourceCodeInfo::descriptor, "KRVx_PBSourceCodeInfo", 1},
      {KRVx_PBSourceCodeInfo_Location::descriptor, "KRVx_PBSourceCodeInfo_Location", 5},
      {KRVx_PBObjectiveCFileOptions::descriptor, "KRVx_PBObjectiveCFileOptions", 3},
  };
  CheckMessageShapes(shapes);
  // The base descriptor root answers null because it registers no extensions. The Objective-C root
  // answers non-null because it registers the file options extension that the last test case uses.
  CHECK(KRVx_PBDescriptorRoot::extensionRegistry() == nullptr);
  CHECK(KRVx_PBObjectivecDescriptorRoot::extensionRegistry() != nullptr);

  // Labels follow FieldRow: 'o' optional, 'r' required, 'R' repeated, 'P' repeated and packed. The
  // sample covers repeated fields, enums, the retired field 14, the 999 option list and the two
  // required name-part fields.
  const FieldRow rows[] = {
      {KRVx_PBFileDescriptorSet::descriptor, 1, "fileArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PBFileDescriptorProto::descriptor, 3, "dependencyArray", KRVx_PBTypeString, 'R'},
      {KRVx_PBFileDescriptorProto::descriptor, 10, "publicDependencyArray", KRVx_PBTypeInt32, 'R'},
      {KRVx_PBFileDescriptorProto::descriptor, 12, "syntax", KRVx_PBTypeString, 'o'},
      {KRVx_PBDescriptorProto::descriptor, 5, "extensionRangeArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PBDescriptorProto::descriptor, 10, "reservedNameArray", KRVx_PBTypeString, 'R'},
      {KRVx_PBFieldDescriptorProto::descriptor, 4, "label", KRVx_PBTypeEnum, 'o'},
      {KRVx_PBFieldDescriptorProto::descriptor, 5, "type", KRVx_PBTypeEnum, 'o'},
      {KRVx_PBFieldDescriptorProto::descriptor, 7, "defaultValue", KRVx_PBTypeString, 'o'},
      {KRVx_PBServiceDescriptorProto::descriptor, 4, "streamArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PBMethodDescriptorProto::descriptor, 5, "clientStreaming", KRVx_PBTypeBool, 'o'},
      {KRVx_PBFileOptions::descriptor, 9, "optimizeFor", KRVx_PBTypeEnum, 'o'},
      {KRVx_PBFileOptions::descriptor, 14, "reservedField14", KRVx_PBTypeInt32, 'o'},
      {KRVx_PBFileOptions::descriptor, 15, "ccApiCompatibility", KRVx_PBTypeEnum, 'o'},
      {KRVx_PBFileOptions::descriptor, 38, "javananoUseDeprecatedPackage", KRVx_PBTypeBool, 'o'},
      {KRVx_PBFileOptions::descriptor, 999, "uninterpretedOptionArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PBMessageOptions::descriptor, 4, "experimentalJavaMessageInterfaceArray", KRVx_PBTypeString, 'R'},
      {KRVx_PBFieldOptions::descriptor, 4, "jtype", KRVx_PBTypeEnum, 'o'},
      {KRVx_PBFieldOptions::descriptor, 11, "upgradedOptionArray", KRVx_PBTypeMessage, 'R'},
      {KRVx_PBEnumOptions::descriptor, 1, "proto1Name", KRVx_PBTypeString, 'o'},
      {KRVx_PBServiceOptions::descriptor, 16, "failureDetectionDelay", KRVx_PBTypeDouble, 'o'},
      {KRVx_PBMethodOptions::descriptor, 11, "clientLogging", KRVx_PBTypeSInt32, 'o'},
      {KRVx_PBMethodOptions::descriptor, 24, "legacyClientInitialTokens", KRVx_PBTypeInt64, 'o'},
      {KRVx_PBMethodOptions::descriptor, 33, "deprecated", KRVx_PBTypeBool, 'o'},
      {KRVx_PBStreamOptions::descriptor, 4, "securityLevel", KRVx_PBTypeEnum, 'o'},
      {KRVx_PBStreamOptions::descriptor, 6, "clientLogging", KRVx_PBTypeInt32, 'o'},
      {KRVx_PBUninterpretedOption::descriptor, 4, "positiveIntValue", KRVx_PBTypeUInt64, 'o'},
      {KRVx_PBUninterpretedOption::descriptor, 7, "stringValue", KRVx_PBTypeData, 'o'},
      {KRVx_PBUninterpretedOption_NamePart::descriptor, 1, "namePart", KRVx_PBTypeString, 'r'},
      {KRVx_PBUninterpretedOption_NamePart::descriptor, 2, "isExtension", KRVx_PBTypeBool, 'r'},
      {KRVx_PBSourceCodeInfo_Location::descriptor, 1, "pathArray", KRVx_PBTypeInt32, 'P'},
      {KRVx_PBSourceCodeInfo_Location::descriptor, 2, "spanArray", KRVx_PBTypeInt32, 'P'},
      {KRVx_PBSourceCodeInfo_Location::descriptor, 6, "leadingDetachedCommentsArray", KRVx_PBTypeString, 'R'},
      {KRVx_PBObjectiveCFileOptions::descriptor, 3, "camelcaseOutputFilename", KRVx_PBTypeBool, 'o'},
  };
  // With EveryRow, each row not marked 'P' must also report itself not packable. So
  // publicDependencyArray passes only if it is unpacked, while pathArray and spanArray must be
  // packable.
  CheckFieldRows(rows, Packing::EveryRow);

  // Every option message leaves the numbers from 1000 up to other files' extensions.
  for (DescriptorFn options : {KRVx_PBFileOptions::descriptor, KRVx_PBMessageOptions::descriptor,
                               KRVx_PBFieldOptions::descriptor, KRVx_PBEnumOptions::descriptor,
                               KRVx_PBEnumValueOptions::descriptor, KRVx_PBServiceOptions::descriptor,
                               KRVx_PBMethodOptions::descriptor, KRVx_PBStreamOptions::descriptor}) {
    // One options message is checked per pass, so its captured name shows which one failed.
    CAPTURE(options()->name());
    auto ranges = options()->extensionRanges();
    // REQUIRE stops the pass when there are no ranges or more than one, before ranges[0] is read.
    REQUIRE(ranges.size() == 1);
    CHECK(ranges[0].start() == 1000);
    // 536870912 is 2^29. The wire format allows field numbers only up to 2^29 - 1, so the range
    // reaches the top of the number space, and the Objective-C extension at 1002 falls inside it.
    CHECK(ranges[0].end() == 536870912);
  }
}

TEST_CASE("Descriptor schema enums hold their listed numbers") {
  // Each enum is probed at and around its edges. For example, Type accepts 1 and 18 but rejects 0
  // and 19, so an added or dropped enum value changes a row's outcome.
  const EnumNumber numbers[] = {
      {KRVx_PBFieldDescriptorProto_Type_IsValidValue, 0, false},
      {KRVx_PBFieldDescriptorProto_Type_IsValidValue, 1, true},
      {KRVx_PBFieldDescriptorProto_Type_IsValidValue, 18, true},
      {KRVx_PBFieldDescriptorProto_Type_IsValidValue, 19, false},
      {KRVx_PBFieldDescriptorProto_Label_IsValidValue, 0, false},
      {KRVx_PBFieldDescriptorProto_Label_IsValidValue, 3, true},
      {KRVx_PBFieldDescriptorProto_Label_IsValidValue, 4, false},
      {KRVx_PBFileOptions_OptimizeMode_IsValidValue, 0, false},
      {KRVx_PBFileOptions_OptimizeMode_IsValidValue, 3, true},
      {KRVx_PBFileOptions_CompatibilityLevel_IsValidValue, 0, true},
      {KRVx_PBFileOptions_CompatibilityLevel_IsValidValue, 1, false},
      {KRVx_PBFileOptions_CompatibilityLevel_IsValidValue, 50, true},
      {KRVx_PBFileOptions_CompatibilityLevel_IsValidValue, 100, true},
      {KRVx_PBFieldOptions_CType_IsValidValue, 2, true},
      {KRVx_PBFieldOptions_CType_IsValidValue, 3, false},
      {KRVx_PBFieldOptions_JType_IsValidValue, 2, true},
      {KRVx_PBFieldOptions_JType_IsValidValue, 3, false},
      {KRVx_PBFieldOptions_JSType_IsValidValue, 2, true},
      {KRVx_PBFieldOptions_JSType_IsValidValue, 3, false},
      {KRVx_PBMethodOptions_Protocol_IsValidValue, 1, true},
      {KRVx_PBMethodOptions_Protocol_IsValidValue, 2, false},
      {KRVx_PBMethodOptions_SecurityLevel_IsValidValue, 3, true},
      {KRVx_PBMethodOptions_SecurityLevel_IsValidValue, 4, false},
      {KRVx_PBMethodOptions_Format_IsValidValue, 0, true},
      {KRVx_PBMethodOptions_Format_IsValidValue, 1, false},
      {KRVx_PBMethodOptions_LogLevel_IsValidValue, -1, false},
      {KRVx_PBMethodOptions_LogLevel_IsValidValue, 4, true},
      {KRVx_PBMethodOptions_LogLevel_IsValidValue, 5, false},
      {KRVx_PBStreamOptions_TokenUnit_IsValidValue, 1, true},
      {KRVx_PBStreamOptions_TokenUnit_IsValidValue, 2, false},
  };
  // The helper captures each probed value, so a failing row is named by its number.
  CheckEnumNumbers(numbers);
  // The named constants are checked against their numbers too, so a renumbered constant is caught
  // even when IsValidValue still accepts the old number.
  CHECK(KRVx_PBFieldDescriptorProto_Type_TypeSint64 == 18);
  CHECK(KRVx_PBFieldDescriptorProto_Label_LabelRepeated == 3);
  CHECK(KRVx_PBFileOptions_CompatibilityLevel_DeprecatedProto1Compatible == 50);
  CHECK(KRVx_PBMethodOptions_LogLevel_LogHeaderAndNonPrivatePayloadInternal == 2);
  // The enum descriptor's name here has no KRVx_ prefix, unlike the class names in the message
  // table of the first test case.
  CHECK(KRVx_PBFieldDescriptorProto_Type_EnumDescriptor()->name() == "PBFieldDescriptorProto_Type");
}

// Each message is fresh with nothing set, so every getter returns its declared default. Several of
// these are nonzero, such as a deadline of -1.0 and logging levels of 256.
TEST_CASE("Unset descriptor options read their listed defaults") {
  auto method = KRVx_PBMethodOptions::message();
  CHECK(method->deadline() == -1.0);
  CHECK(method->clientLogging() == 256);
  CHECK(method->serverLogging() == 256);
  // The previous test fixes this constant at 2, which is why the stream check below compares
  // logLevel against the plain number 2.
  CHECK(method->logLevel() == KRVx_PBMethodOptions_LogLevel_LogHeaderAndNonPrivatePayloadInternal);
  CHECK(method->legacyClientInitialTokens() == -1);
  CHECK(method->protocol() == KRVx_PBMethodOptions_Protocol_Tcp);
  CHECK_FALSE(method->failFast());
  auto stream = KRVx_PBStreamOptions::message();
  CHECK(stream->deadline() == -1.0);
  CHECK(stream->clientLogging() == 256);
  CHECK(stream->serverLogging() == 256);
  CHECK(stream->logLevel() == 2);
  CHECK(stream->serverInitialTokens() == -1);
  CHECK(KRVx_PBServiceOptions::message()->failureDetectionDelay() == -1.0);

  auto file = KRVx_PBFileOptions::message();
  CHECK(file->ccApiVersion() == 2);
  CHECK(file->javaApiVersion() == 2);
  CHECK(file->optimizeFor() == KRVx_PBFileOptions_OptimizeMode_Speed);
  // Several file-level booleans default to true, so an unset FileOptions reads true for these
  // while javaMultipleFiles reads false.
  CHECK(file->javaUseJavaproto2());
  CHECK(file->ccProtoArrayCompatible());
  CHECK(file->ccUtf8Verification());
  CHECK(file->javaEnableMapsForProto2());
  CHECK_FALSE(file->javaMultipleFiles());
  CHECK(file->ccApiCompatibility() == KRVx_PBFileOptions_CompatibilityLevel_NoCompatibility);
  auto field = KRVx_PBFieldOptions::message();
  CHECK(field->enforceUtf8());
  CHECK(field->ctype() == KRVx_PBFieldOptions_CType_String);
  CHECK(field->jstype() == KRVx_PBFieldOptions_JSType_JsNormal);
  CHECK_FALSE(field->packed());
  // camelcaseOutputFilename defaults to true, and the extension test relies on this when it reads
  // the flag from bytes that never set it.
  CHECK(KRVx_PBObjectiveCFileOptions::message()->camelcaseOutputFilename());
  CHECK_FALSE(KRVx_PBMethodDescriptorProto::message()->clientStreaming());
}

TEST_CASE("Descriptor options read and write hand-built bytes") {
  // The retired field keeps its number and int32 type, so bytes carrying field 14 parse as a known
  // value instead of landing in unknown fields.
  SUBCASE("the retired file option 14 is a plain int32 with default 1") {
    auto file = KRVx_PBFileOptions::message();
    // The default 1 is returned while hasReservedField14 stays false, so the default is reported
    // without the field counting as present.
    CHECK(file->reservedField14() == 1);
    CHECK_FALSE(file->hasReservedField14());
    // 0x70 is 14<<3|0, the tag for field 14 as a varint, and 05 is the value.
    auto parsed = KRVx_PBFileOptions::parseFromData(PBTestBytes("70 05"));
    REQUIRE(parsed != nullptr);
    CHECK(parsed->reservedField14() == 5);
    // Writing gives back the same two bytes, which shows the value round-trips as a known field.
    CHECK(PBTestHex(parsed->data()) == "70 05");
    // An int32 of -1 is sign-extended to 64 bits before varint encoding. It therefore takes ten
    // bytes after the tag: nine ff bytes and a final 01.
    file->setReservedField14(-1);
    CHECK(PBTestHex(file->data()) == "70 ff ff ff ff ff ff ff ff ff 01");
  }
  SUBCASE("field options from other files stay unknown and go back out unchanged") {
    // packed = true, then field 50000 (an extension number) holding varint 1.
    const char* hex = "10 01 80 b5 18 01";
    auto options = KRVx_PBFieldOptions::parseFromData(PBTestBytes(hex));
    REQUIRE(options != nullptr);
    CHECK(options->packed());
    REQUIRE(options->unknownFields() != nullptr);
    // Only field 50000 goes to the unknown set. The packed flag, field 2 with tag 10, is a known
    // field.
    CHECK(options->unknownFields()->countOfFields() == 1);
    // The output equals the input, so the unknown field survives a parse and write with its number
    // and value unchanged.
    CHECK(PBTestHex(options->data()) == hex);
  }
  SUBCASE("source locations write their paths packed") {
    auto location = KRVx_PBSourceCodeInfo_Location::message();
    // Both path entries go into one length-delimited field. The output is tag 0a (field 1, wire
    // type 2), length 02, then the varints 04 and 00, rather than two separately tagged values.
    location->pathArray()->addInt32(4);
    location->pathArray()->addInt32(0);
    // The leading comment is written as field 3 (tag 1a) with length 1, after the packed path.
    location->setLeadingComments("c");
    CHECK(PBTestHex(location->data()) == "0a 02 04 00 1a 01 63");
  }
}

TEST_CASE("Objective-C file options ride on the file options as an extension") {
  using ObjC = KRVx_PBObjectivecDescriptorRoot;
  // 1002 lies in the range from 1000 up that the first test case requires of every options
  // message.
  CHECK(ObjC::objectivecFileOptions()->fieldNumber() == 1002);
  CHECK(ObjC::objectivecFileOptions()->containingType() == KRVx_PBFileOptions::descriptor());
  CHECK(ObjC::objectivecFileOptions()->msgClass() == KRVx_PBObjectiveCFileOptions::descriptor());

  auto file = KRVx_PBFileOptions::message();
  // A plain field is set as well, so the expected bytes show the known field 36 written before
  // extension 1002.
  file->setObjcClassPrefix("KRV");
  auto objc = KRVx_PBObjectiveCFileOptions::message();
  objc->setClassPrefix("KX");
  file->setExtension(ObjC::objectivecFileOptions(), objc);
  // Field 36 "KRV", then field 1002 holding field 2 "KX".
  const std::string hex = "a2 02 03 4b 52 56 d2 3e 04 12 02 4b 58";
  CHECK(PBTestHex(file->data()) == hex);

  // With the registry, the parser recognises field 1002 as the extension and builds a typed
  // message for it.
  auto parsed = KRVx_PBFileOptions::parseFromData(file->data(), ObjC::extensionRegistry());
  REQUIRE(parsed != nullptr);
  REQUIRE(parsed->hasExtension(ObjC::objectivecFileOptions()));
  // getExtension returns the base message type, so the cast is needed before classPrefix can be
  // read.
  auto read = std::static_pointer_cast<KRVx_PBObjectiveCFileOptions>(
      parsed->getExtension(ObjC::objectivecFileOptions()));
  CHECK(read->classPrefix() == "KX");
  // The flag was never set, so this true is its default, not a value carried in the bytes.
  CHECK(read->camelcaseOutputFilename());
  // The parsed copy equals the built original, extension included.
  CHECK(parsed->isEqual(*file));

  // Without a registry, field 1002 is not recognised as an extension.
  auto plain = KRVx_PBFileOptions::parseFromData(file->data());
  REQUIRE(plain != nullptr);
  CHECK_FALSE(plain->hasExtension(ObjC::objectivecFileOptions()));
  // The extension bytes are kept as an unknown field, and writing them out reproduces the same
  // hex.
  CHECK(plain->unknownFields() != nullptr);
  CHECK(PBTestHex(plain->data()) == hex);
}

}  // namespace descriptor_schema_messages_cases

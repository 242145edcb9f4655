#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/foundation/data.h"
#include "proto/pb_field.h"
#include "proto/pb_object.h"

class KRVx_PBCodedInputStream;
class KRVx_PBCodedOutputStream;

// What a message read and could not place: fields by number, each with its values by wire type.
// It is written back after the message's known fields, so data the class does not declare
// survives a read and a write. Also the value of groups that no descriptor knows.
class KRVx_PBUnknownFieldSet final : public PBObject {
 public:
  using FieldMap = std::unordered_map<int32_t, std::shared_ptr<KRVx_PBMutableField>>;

  KRVx_PBUnknownFieldSet() = default;
  // A set with copies of the given fields.
  explicit KRVx_PBUnknownFieldSet(const FieldMap* fields);  // initWithFields
  static std::shared_ptr<KRVx_PBUnknownFieldSet> make() {
    return std::make_shared<KRVx_PBUnknownFieldSet>();
  }

  // Copies own their fields: changing a copy never shows in the set it came from.
  std::shared_ptr<KRVx_PBUnknownFieldSet> copy() const;
  std::shared_ptr<KRVx_PBUnknownFieldSet> mutableCopy() const { return copy(); }

  bool hasField(int32_t number) const;
  std::shared_ptr<KRVx_PBMutableField> getField(int32_t number) const;
  uint64_t countOfFields() const { return fields_ ? fields_->size() : 0; }
  // Ascending by number; empty without fields.
  std::vector<std::shared_ptr<KRVx_PBMutableField>> sortedFields() const;
  // Fills tags with the field numbers, in no particular order, up to its size.
  void getTags(std::span<uint32_t> tags) const;

  // Stores the field under its number, replacing one already there.
  void addField(std::shared_ptr<KRVx_PBMutableField> field);
  std::shared_ptr<KRVx_PBMutableField> getFieldBuilder(int32_t number, bool create);
  // Merges into the field of the same number, or adds a copy of the given field.
  void mergeField(const KRVx_PBField& field);
  void mergeUnknownFields(const KRVx_PBUnknownFieldSet* other);
  // An enum value no declaration accepts, kept as a sign-extended varint.
  void mergeVarintField(int32_t number, int32_t value);
  // A message-set item that no extension claims.
  void mergeMessageSetMessage(int32_t number, platform::Data data);
  void mergeFromData(const platform::Data& data);
  void mergeFromCodedInputStream(KRVx_PBCodedInputStream& input);
  // Reads the value of one tag; false, reading nothing, for end-group and invalid wire types.
  bool mergeFieldFrom(int32_t tag, KRVx_PBCodedInputStream& input);

  void writeToCodedOutputStream(KRVx_PBCodedOutputStream& output) const;
  uint64_t serializedSize() const;
  platform::Data data() const;
  void writeAsMessageSetTo(KRVx_PBCodedOutputStream& output) const;
  uint64_t serializedSizeAsMessageSet() const;

  static bool isFieldTag(int32_t tag);

  bool isEqual(const PBObject& other) const override;
  uint64_t hash() const override { return countOfFields(); }
  std::string description() const override;
  std::string className() const override { return "KRVx_PBUnknownFieldSet"; }

 private:
  static void checkFieldNumber(int32_t number);

  std::unique_ptr<FieldMap> fields_;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"

class KRVx_PBCodedOutputStream;
class KRVx_PBUnknownFieldSet;
class KRVx_PBMutableField;

// The values an unknown field set keeps for one field number, by wire type. Each list is absent
// until its first value; an absent list and an empty one mean the same.
class KRVx_PBField : public PBObject {
 public:
  int32_t number() const { return number_; }
  // Unsigned 64-bit varints, unsigned 32-bit and 64-bit fixed values, boxed byte strings and
  // unknown field sets (groups).
  const KRVx_PBArray* varintList() const { return varintList_.get(); }
  const KRVx_PBArray* fixed32List() const { return fixed32List_.get(); }
  const KRVx_PBArray* fixed64List() const { return fixed64List_.get(); }
  const KRVx_PBArray* lengthDelimitedList() const { return lengthDelimitedList_.get(); }
  const KRVx_PBArray* groupList() const { return groupList_.get(); }

  // Every value with its own tag, none packed, regrouped by wire type.
  void writeToOutput(KRVx_PBCodedOutputStream& output) const;
  uint64_t serializedSize() const;
  // The length-delimited values as message-set items whose type id is the field number.
  void writeAsMessageSetExtensionToOutput(KRVx_PBCodedOutputStream& output) const;
  uint64_t serializedSizeAsMessageSetExtension() const;

  // A field with its own lists (and its own copies of nested groups), so that appending to the
  // copy never shows in the original.
  std::shared_ptr<KRVx_PBMutableField> deepCopy() const;

  // The lists are compared, not the numbers: within a set the key already is the number.
  bool isEqual(const PBObject& other) const override;
  uint64_t hash() const override;
  std::string description() const override;
  std::string className() const override { return "KRVx_PBMutableField"; }

 protected:
  explicit KRVx_PBField(int32_t number) : number_(number) {}

  int32_t number_;
  std::shared_ptr<KRVx_PBMutableArray> varintList_;
  std::shared_ptr<KRVx_PBMutableArray> fixed32List_;
  std::shared_ptr<KRVx_PBMutableArray> fixed64List_;
  std::shared_ptr<KRVx_PBMutableArray> lengthDelimitedList_;
  std::shared_ptr<KRVx_PBMutableArray> groupList_;

  friend class KRVx_PBMutableField;
};

class KRVx_PBMutableField final : public KRVx_PBField {
 public:
  explicit KRVx_PBMutableField(int32_t number) : KRVx_PBField(number) {}  // initWithNumber

  void addVarint(uint64_t value);
  void addFixed32(uint32_t value);
  void addFixed64(uint64_t value);
  void addLengthDelimited(platform::Data value);
  void addGroup(std::shared_ptr<KRVx_PBUnknownFieldSet> value);
  // Appends the other field's values, list by list.
  void mergeFromField(const KRVx_PBField& other);
};

/*
 * Keeps one unknown field's values in up to five typed lists, one per wire type, each created by
 * the add methods on first use. Writing and sizing walk the lists in the same fixed order:
 * varints, fixed32, fixed64, length-delimited, then groups. As a result, values of different wire
 * types come out regrouped rather than in arrival order. Copying, merging, equality and hashing
 * all work list by list, and equality treats an absent list like an empty one.
 */
#include "proto/pb_field.h"

#include "platform/foundation/text.h"
#include "proto/coded_output_sizes.h"
#include "proto/coded_output_stream.h"
#include "proto/unknown_field_set.h"

namespace {

// Creates the list with the given element type only when it is absent. It returns the member
// itself by reference, so the caller's add lands in the field's own list.
std::shared_ptr<KRVx_PBMutableArray>& ListFor(std::shared_ptr<KRVx_PBMutableArray>& list,
                                              KRVx_PBArrayValueType valueType) {
  if (!list) list = KRVx_PBMutableArray::arrayWithValueType(valueType);
  return list;
}

// Views a list's storage as a span of T without copying. T must match the list's value type:
// uint64_t for varints and fixed64, uint32_t for fixed32, PBObjectPtr for byte strings and groups.
// A null or empty list gives an empty span, so callers need no null check.
template <typename T>
std::span<const T> Values(const KRVx_PBArray* list) {
  if (list == nullptr || list->count() == 0) return {};
  return {static_cast<const T*>(list->data()), static_cast<size_t>(list->count())};
}

}  // namespace

// serializedSize must count exactly the values this writes, in the same lists; any list added here
// needs a matching term there.
void KRVx_PBField::writeToOutput(KRVx_PBCodedOutputStream& output) const {
  if (varintList_) output.writeUInt64s(number_, *varintList_, 0);
  if (fixed32List_) output.writeFixed32s(number_, *fixed32List_, 0);
  if (fixed64List_) output.writeFixed64s(number_, *fixed64List_, 0);
  if (lengthDelimitedList_) output.writeDatas(number_, *lengthDelimitedList_);
  if (groupList_) output.writeUnknownGroups(number_, *groupList_);
}

uint64_t KRVx_PBField::serializedSize() const {
  uint64_t size = 0;
  // The tag size is computed once for the fixed and group terms; the varint and data helpers take
  // the number and include the tag themselves. Example: field 5 has a 1-byte tag, so three fixed32
  // values add 3 * (1 + 4) = 15 bytes.
  uint64_t tagSize = KRVx_PBComputeTagSize(number_);
  for (uint64_t value : Values<uint64_t>(varintList_.get())) {
    size += KRVx_PBComputeUInt64Size(number_, value);
  }
  size += KRVx_PBArrayCount(fixed32List_.get()) * (tagSize + 4);
  size += KRVx_PBArrayCount(fixed64List_.get()) * (tagSize + 8);
  for (const PBObjectPtr& value : Values<PBObjectPtr>(lengthDelimitedList_.get())) {
    size += KRVx_PBComputeDataSize(number_, static_cast<const PBBoxedData&>(*value).value());
  }
  for (const PBObjectPtr& value : Values<PBObjectPtr>(groupList_.get())) {
    // A group is framed by a start and an end tag, which are the same size because both carry the
    // field number. Example: field 20 has 2-byte tags, so a 6-byte set costs 2 * 2 + 6 = 10.
    size += 2 * tagSize + static_cast<const KRVx_PBUnknownFieldSet&>(*value).serializedSize();
  }
  return size;
}

// Only the length-delimited list takes part in message-set form; varints, fixed values and groups
// are left out here and in the size below.
void KRVx_PBField::writeAsMessageSetExtensionToOutput(KRVx_PBCodedOutputStream& output) const {
  for (const PBObjectPtr& value : Values<PBObjectPtr>(lengthDelimitedList_.get())) {
    output.writeRawMessageSetExtension(number_, static_cast<const PBBoxedData&>(*value).value());
  }
}

uint64_t KRVx_PBField::serializedSizeAsMessageSetExtension() const {
  uint64_t size = 0;
  for (const PBObjectPtr& value : Values<PBObjectPtr>(lengthDelimitedList_.get())) {
    size += KRVx_PBComputeRawMessageSetExtensionSize(
        number_, static_cast<const PBBoxedData&>(*value).value());
  }
  return size;
}

std::shared_ptr<KRVx_PBMutableField> KRVx_PBField::deepCopy() const {
  auto copy = std::make_shared<KRVx_PBMutableField>(number_);
  // An absent list stays absent in the copy rather than becoming an empty one.
  auto copyList = [](const std::shared_ptr<KRVx_PBMutableArray>& list) {
    return list ? list->mutableCopy() : nullptr;
  };
  copy->varintList_ = copyList(varintList_);
  copy->fixed32List_ = copyList(fixed32List_);
  copy->fixed64List_ = copyList(fixed64List_);
  // Byte strings are immutable and may be shared.
  copy->lengthDelimitedList_ = copyList(lengthDelimitedList_);
  // Groups are mutable sets, so each one is copied. Copying only the array would leave both fields
  // holding the same group objects.
  if (groupList_) {
    copy->groupList_ = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
    for (const PBObjectPtr& group : Values<PBObjectPtr>(groupList_.get())) {
      copy->groupList_->addObject(static_cast<const KRVx_PBUnknownFieldSet&>(*group).copy());
    }
  }
  return copy;
}

bool KRVx_PBField::isEqual(const PBObject& object) const {
  if (this == &object) return true;
  auto* other = dynamic_cast<const KRVx_PBField*>(&object);
  if (other == nullptr) return false;
  auto listsEqual = [](const std::shared_ptr<KRVx_PBMutableArray>& a,
                       const std::shared_ptr<KRVx_PBMutableArray>& b) {
    // When either side has no values, only the counts are compared. This makes absent and empty
    // equal and never dereferences a null list.
    if (KRVx_PBArrayCount(a.get()) == 0 || KRVx_PBArrayCount(b.get()) == 0) {
      return KRVx_PBArrayCount(a.get()) == KRVx_PBArrayCount(b.get());
    }
    return a->isEqual(*b);
  };
  return listsEqual(varintList_, other->varintList_) &&
         listsEqual(fixed32List_, other->fixed32List_) &&
         listsEqual(fixed64List_, other->fixed64List_) &&
         listsEqual(lengthDelimitedList_, other->lengthDelimitedList_) &&
         listsEqual(groupList_, other->groupList_);
}

uint64_t KRVx_PBField::hash() const {
  uint64_t hash = 0;
  for (const auto* list :
       {&varintList_, &fixed32List_, &fixed64List_, &lengthDelimitedList_, &groupList_}) {
    // Each absent list contributes 0. Example: a field with only a varint list whose hash is h
    // hashes to h * 31^4.
    hash = hash * 31 + (*list ? (*list)->hash() : 0);
  }
  return hash;
}

std::string KRVx_PBField::description() const {
  // Prints the class name and address, then every value on its own tab-indented line, grouped by
  // wire type.
  std::string text = platform::StringPrintf("<%s %p>: Field: %d {\n", className().c_str(),
                                            static_cast<const void*>(this), number_);
  for (uint64_t value : Values<uint64_t>(varintList_.get())) {
    text += platform::StringPrintf("\t%llu\n", static_cast<unsigned long long>(value));
  }
  for (uint32_t value : Values<uint32_t>(fixed32List_.get())) {
    text += platform::StringPrintf("\t%u\n", value);
  }
  for (uint64_t value : Values<uint64_t>(fixed64List_.get())) {
    text += platform::StringPrintf("\t%llu\n", static_cast<unsigned long long>(value));
  }
  for (const PBObjectPtr& value : Values<PBObjectPtr>(lengthDelimitedList_.get())) {
    text += "\t" + value->description() + "\n";
  }
  for (const PBObjectPtr& value : Values<PBObjectPtr>(groupList_.get())) {
    text += "\t" + value->description() + "\n";
  }
  return text + "}";
}

// Values keep their order within a list, but not across lists.
void KRVx_PBMutableField::addVarint(uint64_t value) {
  ListFor(varintList_, KRVx_PBArrayValueTypeUInt64)->addUInt64(value);
}

void KRVx_PBMutableField::addFixed32(uint32_t value) {
  ListFor(fixed32List_, KRVx_PBArrayValueTypeUInt32)->addUInt32(value);
}

void KRVx_PBMutableField::addFixed64(uint64_t value) {
  ListFor(fixed64List_, KRVx_PBArrayValueTypeUInt64)->addUInt64(value);
}

void KRVx_PBMutableField::addLengthDelimited(platform::Data value) {
  // The bytes are boxed so that they fit an object-typed list.
  ListFor(lengthDelimitedList_, KRVx_PBArrayValueTypeObject)
      ->addObject(PBBoxedData::make(std::move(value)));
}

void KRVx_PBMutableField::addGroup(std::shared_ptr<KRVx_PBUnknownFieldSet> value) {
  ListFor(groupList_, KRVx_PBArrayValueTypeObject)->addObject(std::move(value));
}

void KRVx_PBMutableField::mergeFromField(const KRVx_PBField& other) {
  auto merge = [](std::shared_ptr<KRVx_PBMutableArray>& mine,
                  const std::shared_ptr<KRVx_PBMutableArray>& theirs) {
    // An empty or absent list on the other side is skipped, so merging never creates an empty list
    // here.
    if (KRVx_PBArrayCount(theirs.get()) == 0) return;
    if (mine) {
      mine->appendArray(theirs.get());
    } else {
      // The other field's array is copied, not shared, so later appends to either field stay
      // separate.
      mine = theirs->mutableCopy();
    }
  };
  merge(varintList_, other.varintList_);
  merge(fixed32List_, other.fixed32List_);
  merge(fixed64List_, other.fixed64List_);
  merge(lengthDelimitedList_, other.lengthDelimitedList_);
  merge(groupList_, other.groupList_);
}

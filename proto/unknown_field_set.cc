/*
 * Holds the fields a message's schema did not recognise, keyed by field number, each a
 * KRVx_PBMutableField that collects values by wire type. The map is created lazily, so a set that
 * never received a field has no map, and most readers treat that as empty. Parsing reads tags from
 * a coded input stream and files each value under its number until it reaches tag 0 or a tag it
 * refuses. writeToCodedOutputStream emits fields in ascending number order. Copying and merging
 * from another set deep-copy the fields taken from it.
 */
#include "proto/unknown_field_set.h"

#include <algorithm>

#include "platform/foundation/text.h"
#include "proto/coded_input_stream.h"
#include "proto/coded_output_stream.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_text_format.h"
#include "proto/wire_format.h"

// A null map leaves the new set without one; otherwise every field is deep-copied, so the new set
// shares no field with the source.
KRVx_PBUnknownFieldSet::KRVx_PBUnknownFieldSet(const FieldMap* fields) {
  if (fields == nullptr) return;
  fields_ = std::make_unique<FieldMap>();
  for (const auto& [number, field] : *fields) (*fields_)[number] = field->deepCopy();
}

std::shared_ptr<KRVx_PBUnknownFieldSet> KRVx_PBUnknownFieldSet::copy() const {
  // Reuses the copying constructor, so a set without a map copies to a set without a map.
  return std::make_shared<KRVx_PBUnknownFieldSet>(fields_.get());
}

void KRVx_PBUnknownFieldSet::checkFieldNumber(int32_t number) {
  // Zero is never a valid field number on the wire, so this raises rather than storing it.
  if (number == 0) PBRaise(kPBInvalidArgumentException, "Zero is not a valid field number.");
}

bool KRVx_PBUnknownFieldSet::hasField(int32_t number) const {
  return fields_ && fields_->contains(number);
}

std::shared_ptr<KRVx_PBMutableField> KRVx_PBUnknownFieldSet::getField(int32_t number) const {
  if (!fields_) return nullptr;
  auto found = fields_->find(number);
  return found == fields_->end() ? nullptr : found->second;
}

// The fields are collected and sorted by number, so the output does not depend on the map's
// iteration order.
std::vector<std::shared_ptr<KRVx_PBMutableField>> KRVx_PBUnknownFieldSet::sortedFields() const {
  std::vector<std::shared_ptr<KRVx_PBMutableField>> sorted;
  if (!fields_) return sorted;
  sorted.reserve(fields_->size());
  for (const auto& entry : *fields_) sorted.push_back(entry.second);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a->number() < b->number(); });
  return sorted;
}

// Writes the numbers in map iteration order and stops at the span's end. A short span gets only
// the first numbers, and a longer span keeps its extra entries as they were.
void KRVx_PBUnknownFieldSet::getTags(std::span<uint32_t> tags) const {
  if (!fields_) return;
  size_t i = 0;
  for (const auto& entry : *fields_) {
    if (i == tags.size()) return;
    tags[i++] = static_cast<uint32_t>(entry.first);
  }
}

// Raises for number zero, and a field already stored under that number is replaced, not merged.
void KRVx_PBUnknownFieldSet::addField(std::shared_ptr<KRVx_PBMutableField> field) {
  checkFieldNumber(field->number());
  if (!fields_) fields_ = std::make_unique<FieldMap>();
  (*fields_)[field->number()] = std::move(field);
}

// Answers the existing field if there is one. Otherwise create false answers none, and create true
// adds a new empty field and returns it.
std::shared_ptr<KRVx_PBMutableField> KRVx_PBUnknownFieldSet::getFieldBuilder(int32_t number,
                                                                             bool create) {
  std::shared_ptr<KRVx_PBMutableField> field = getField(number);
  if (field || !create) return field;
  field = std::make_shared<KRVx_PBMutableField>(number);
  addField(field);
  return field;
}

// If a field of that number already exists, the incoming values are merged into it through
// mergeFromField.
void KRVx_PBUnknownFieldSet::mergeField(const KRVx_PBField& field) {
  checkFieldNumber(field.number());
  if (std::shared_ptr<KRVx_PBMutableField> existing = getField(field.number())) {
    existing->mergeFromField(field);
  } else {
    // A copy: sharing the object would let later merges into either set show in both.
    addField(field.deepCopy());
  }
}

void KRVx_PBUnknownFieldSet::mergeUnknownFields(const KRVx_PBUnknownFieldSet* other) {
  // A null or empty other leaves this set as it was.
  if (other == nullptr || !other->fields_) return;
  if (other == this) {
    // Merging a set into itself doubles every list; take the values from a snapshot.
    mergeUnknownFields(copy().get());
    return;
  }
  for (const auto& entry : *other->fields_) mergeField(*entry.second);
}

// The int32 is sign-extended first, so -1 is stored as the 64-bit varint 0xFFFFFFFFFFFFFFFF, the
// form the wire format uses for negative int32 values.
void KRVx_PBUnknownFieldSet::mergeVarintField(int32_t number, int32_t value) {
  checkFieldNumber(number);
  getFieldBuilder(number, true)->addVarint(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

// The payload is kept as a length-delimited value under its number; zero raises only when the
// field has to be created.
void KRVx_PBUnknownFieldSet::mergeMessageSetMessage(int32_t number, platform::Data data) {
  getFieldBuilder(number, true)->addLengthDelimited(std::move(data));
}

void KRVx_PBUnknownFieldSet::mergeFromData(const platform::Data& data) {
  // The loop below ends at tag 0 or at a tag it refuses, and the check on the last tag then tells
  // these two cases apart.
  KRVx_PBCodedInputStream input(data);
  mergeFromCodedInputStream(input);
  input.checkLastTagWas(0);
}

void KRVx_PBUnknownFieldSet::mergeFromCodedInputStream(KRVx_PBCodedInputStream& input) {
  while (true) {
    // Tag 0 marks the end of input. A false answer from mergeFieldFrom stops at a tag this set
    // cannot store, such as an end-group tag.
    uint32_t tag = KRVx_PBReadTag(input);
    if (tag == 0 || !mergeFieldFrom(static_cast<int32_t>(tag), input)) return;
  }
}

bool KRVx_PBUnknownFieldSet::mergeFieldFrom(int32_t tag, KRVx_PBCodedInputStream& input) {
  uint32_t rawTag = static_cast<uint32_t>(tag);
  // The tag splits into a field number and a wire type, and each value is appended to the field of
  // that number, which is created the first time it is seen.
  int32_t number = static_cast<int32_t>(KRVx_PBWireFormatGetTagFieldNumber(rawTag));
  switch (KRVx_PBWireFormatGetTagWireType(rawTag)) {
    case KRVx_PBWireFormatVarint: {
      auto field = getFieldBuilder(number, true);
      // The varint is read as a signed 64-bit value and stored as the same 64 bits unsigned.
      field->addVarint(static_cast<uint64_t>(input.readInt64()));
      return true;
    }
    case KRVx_PBWireFormatFixed64: {
      auto field = getFieldBuilder(number, true);
      field->addFixed64(input.readFixed64());
      return true;
    }
    case KRVx_PBWireFormatLengthDelimited: {
      auto field = getFieldBuilder(number, true);
      field->addLengthDelimited(input.readData());
      return true;
    }
    case KRVx_PBWireFormatStartGroup: {
      // The group's content goes into a fresh nested set, filled by readUnknownGroup for this
      // number, and is stored as one value of the field.
      auto group = make();
      input.readUnknownGroup(number, *group);
      getFieldBuilder(number, true)->addGroup(std::move(group));
      return true;
    }
    case KRVx_PBWireFormatFixed32: {
      auto field = getFieldBuilder(number, true);
      field->addFixed32(input.readFixed32());
      return true;
    }
    default:
      // End-group and unrecognised wire types are refused, which ends the parse loop.
      return false;
  }
}

void KRVx_PBUnknownFieldSet::writeToCodedOutputStream(KRVx_PBCodedOutputStream& output) const {
  if (!fields_) return;
  // A single field needs no sort; with more than one, the fields are written in ascending number
  // order.
  if (fields_->size() == 1) {
    fields_->begin()->second->writeToOutput(output);
    return;
  }
  for (const auto& field : sortedFields()) field->writeToOutput(output);
}

uint64_t KRVx_PBUnknownFieldSet::serializedSize() const {
  uint64_t size = 0;
  if (fields_) {
    // A sum needs no particular order.
    for (const auto& entry : *fields_) size += entry.second->serializedSize();
  }
  return size;
}

platform::Data KRVx_PBUnknownFieldSet::data() const {
  // The buffer is sized from serializedSize, so the written bytes and the size must agree.
  platform::MutableData bytes(serializedSize());
  {
    // The stream lives in its own scope and ends before take() hands the buffer out.
    KRVx_PBCodedOutputStream output(bytes);
    writeToCodedOutputStream(output);
  }
  return bytes.take();
}

void KRVx_PBUnknownFieldSet::writeAsMessageSetTo(KRVx_PBCodedOutputStream& output) const {
  if (!fields_) return;
  // Each field is written in MessageSet extension form, in map order without sorting.
  for (const auto& entry : *fields_) entry.second->writeAsMessageSetExtensionToOutput(output);
}

uint64_t KRVx_PBUnknownFieldSet::serializedSizeAsMessageSet() const {
  uint64_t size = 0;
  if (fields_) {
    for (const auto& entry : *fields_) size += entry.second->serializedSizeAsMessageSetExtension();
  }
  return size;
}

// Any wire type but end-group counts as a field tag.
bool KRVx_PBUnknownFieldSet::isFieldTag(int32_t tag) {
  return KRVx_PBWireFormatGetTagWireType(static_cast<uint32_t>(tag)) != KRVx_PBWireFormatEndGroup;
}

bool KRVx_PBUnknownFieldSet::isEqual(const PBObject& object) const {
  if (this == &object) return true;
  auto* other = dynamic_cast<const KRVx_PBUnknownFieldSet*>(&object);
  if (other == nullptr) return false;
  // A set without a map equals only another set without a map, and a set whose map is empty does
  // not count as equal to it.
  if (!fields_ || !other->fields_) return !fields_ && !other->fields_;
  if (fields_->size() != other->fields_->size()) return false;
  // The sizes match and each number has an equal field in the other set, so both sets hold the
  // same numbers.
  for (const auto& [number, field] : *fields_) {
    auto found = other->fields_->find(number);
    if (found == other->fields_->end() || !field->isEqual(*found->second)) return false;
  }
  return true;
}

// The readable form of the fields; the full text format lives with the text printer.
std::string KRVx_PBUnknownFieldSet::description() const {
  // The class name and address come first, then the fields' text indented two spaces, inside
  // braces.
  std::string text = platform::StringPrintf("<%s %p>: TextFormat: {\n", className().c_str(),
                                            static_cast<const void*>(this));
  return text + KRVx_PBTextFormatForUnknownFieldSet(this, "  ").value_or("") + "}";
}

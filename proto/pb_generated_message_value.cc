// Merging, copying and comparing messages.

#include "proto/pb_exceptions.h"
#include "proto/pb_extension_field.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"

namespace {

using Message = KRVx_PBGeneratedMessage;
using Field = KRVx_PBFieldDescriptor;

// Raw slot bytes of a scalar field, by its storage width.
uint64_t ScalarWidth(int32_t type) {
  // Bool takes one byte, and the five 64-bit integer types plus double take eight. Every other
  // type, float among them, falls to four.
  switch (type) {
    case KRVx_PBTypeBool:
      return 1;
    case KRVx_PBTypeFixed64:
    case KRVx_PBTypeSFixed64:
    case KRVx_PBTypeDouble:
    case KRVx_PBTypeInt64:
    case KRVx_PBTypeSInt64:
    case KRVx_PBTypeUInt64:
      return 8;
    default:
      return 4;
  }
}

// Bool, float and double compare by value. Every other scalar compares as a raw unsigned slot of 4
// or 8 bytes, so signed and unsigned kinds compare bit for bit.
bool ScalarsEqual(const Message* a, const Message* b, const Field* f) {
  switch (f->type()) {
    case KRVx_PBTypeBool:
      return KRVx_PBGetBoolIvarWithField(a, f) == KRVx_PBGetBoolIvarWithField(b, f);
    // Numeric equality: NaN differs from itself and 0.0 equals -0.0.
    case KRVx_PBTypeFloat:
      return KRVx_PBGetFloatIvarWithField(a, f) == KRVx_PBGetFloatIvarWithField(b, f);
    case KRVx_PBTypeDouble:
      return KRVx_PBGetDoubleIvarWithField(a, f) == KRVx_PBGetDoubleIvarWithField(b, f);
    default:
      if (ScalarWidth(f->type()) == 8) {
        return KRVx_PBGetUInt64IvarWithField(a, f) == KRVx_PBGetUInt64IvarWithField(b, f);
      }
      return KRVx_PBGetUInt32IvarWithField(a, f) == KRVx_PBGetUInt32IvarWithField(b, f);
  }
}

// Uses the same width choice as ScalarsEqual, so the target slot receives the source bits
// unchanged.
void CopyScalar(Message* to, const Message* from, const Field* f) {
  switch (f->type()) {
    case KRVx_PBTypeBool:
      KRVx_PBSetBoolIvarWithField(to, f, KRVx_PBGetBoolIvarWithField(from, f));
      break;
    case KRVx_PBTypeFloat:
      KRVx_PBSetFloatIvarWithField(to, f, KRVx_PBGetFloatIvarWithField(from, f));
      break;
    case KRVx_PBTypeDouble:
      KRVx_PBSetDoubleIvarWithField(to, f, KRVx_PBGetDoubleIvarWithField(from, f));
      break;
    default:
      if (ScalarWidth(f->type()) == 8) {
        KRVx_PBSetUInt64IvarWithField(to, f, KRVx_PBGetUInt64IvarWithField(from, f));
      } else {
        KRVx_PBSetUInt32IvarWithField(to, f, KRVx_PBGetUInt32IvarWithField(from, f));
      }
  }
}

// A repeated extension's array with the same elements (shared), so appending to one list never
// shows in the other.
PBObjectPtr CopyExtensionValue(const KRVx_PBExtensionField* extension, const PBObjectPtr& value) {
  // A singular extension value is shared as is. A repeated one gets a mutable copy of its array,
  // so each side appends on its own.
  if (!extension->isRepeated()) return value;
  return static_cast<const KRVx_PBArray&>(*value).mutableCopy();
}

}  // namespace

void KRVx_PBGeneratedMessage::mergeFrom(const KRVx_PBGeneratedMessage& other) {
  // Only messages of the same descriptor merge; anything else raises with both class names.
  if (other.descriptor_ != descriptor_) {
    PBRaise(kPBInvalidArgumentException,
            "Classes must match " + descriptor_->name() + " != " + other.descriptor_->name());
  }
  for (const Field* field : descriptor_->fields()) {
    // Other's array is appended onto this one only when it holds elements.
    if (field->isRepeated()) {
      auto theirs = KRVx_PBGetArrayIvarWithField(&other, field);
      if (theirs->count() > 0) KRVx_PBGetArrayIvarWithField(this, field)->appendArray(theirs.get());
      continue;
    }
    // Only fields set in other take part, so an unset field there never overwrites a value here.
    if (!KRVx_PBGetHasIvar(&other, field->hasIndex())) continue;
    // When both sides hold the sub-message, a copy of this side's object takes the merge and
    // replaces the field. The object held before, which copies may share, stays unchanged. When
    // only other has it, a copy of other's object is stored.
    if (field->isMessage()) {
      KRVx_PBMessagePtr incoming = KRVx_PBGetMessageIvarWithField(&other, field);
      KRVx_PBMessagePtr merged;
      if (KRVx_PBGetHasIvar(this, field->hasIndex())) {
        merged = KRVx_PBGetMessageIvarWithField(this, field)->copy();
        merged->mergeFrom(*incoming);
      } else {
        merged = incoming->copy();
      }
      KRVx_PBSetRetainedObjectIvarWithField(this, field, std::move(merged));
    } else if (KRVx_PBTypeIsObject(field->type())) {
      KRVx_PBSetRetainedObjectIvarWithField(this, field,
                                            KRVx_PBGetObjectIvarWithField(&other, field));
    } else {
      CopyScalar(this, &other, field);
    }
  }
  if (other.unknownFields_) mergeUnknownFields(other.unknownFields_.get());
  if (other.extensionMap_ && !other.extensionMap_->empty()) {
    if (!extensionMap_) extensionMap_ = std::make_unique<ExtensionMap>();
    // A repeated extension appends onto the existing array or takes a copy of other's. A singular
    // message extension present on both sides merges into a copy, as fields do. Any other singular
    // extension takes other's value.
    for (const auto& [extension, value] : *other.extensionMap_) {
      auto mine = extensionMap_->find(extension);
      if (extension->isRepeated()) {
        if (mine == extensionMap_->end()) {
          (*extensionMap_)[extension] = CopyExtensionValue(extension, value);
        } else {
          static_cast<KRVx_PBMutableArray&>(*mine->second)
              .appendArray(static_cast<const KRVx_PBArray*>(value.get()));
        }
      } else if (mine != extensionMap_->end() && extension->descriptor().isMessage()) {
        KRVx_PBMessagePtr merged = static_cast<const Message&>(*mine->second).copy();
        merged->mergeFrom(static_cast<const Message&>(*value));
        mine->second = std::move(merged);
      } else {
        (*extensionMap_)[extension] = value;
      }
    }
    // Gaining extensions counts as a write, so the message makes itself visible to its autocreator
    // as a placeholder does when written.
    KRVx_PBBecomeVisibleToAutocreator(this);
  }
}

// Only fields whose has-bit is set are copied. Arrays get mutable copies, object fields are shared
// as held (read without autocreating), and scalars are copied bit for bit.
void KRVx_PBGeneratedMessage::copyFieldsInto(KRVx_PBGeneratedMessage& target) const {
  for (const Field* field : descriptor_->fields()) {
    if (!KRVx_PBGetHasIvar(this, field->hasIndex())) continue;
    if (field->isRepeated()) {
      auto array = KRVx_PBGetArrayIvarWithField(this, field);
      KRVx_PBSetRetainedObjectIvarWithField(&target, field, array->mutableCopy());
    } else if (KRVx_PBTypeIsObject(field->type())) {
      KRVx_PBSetRetainedObjectIvarWithField(&target, field,
                                            KRVx_PBGetObjectIvarWithFieldNoAutocreate(this, field));
    } else {
      CopyScalar(&target, this, field);
    }
  }
  // The target's unknown fields are replaced, with null when this message has none.
  target.unknownFields_ = unknownFields_ ? unknownFields_->copy() : nullptr;
  // The extension map is rebuilt, copying repeated arrays and sharing singular values.
  if (extensionMap_) {
    target.extensionMap_ = std::make_unique<ExtensionMap>();
    for (const auto& [extension, value] : *extensionMap_) {
      (*target.extensionMap_)[extension] = CopyExtensionValue(extension, value);
    }
  }
}

// A new message from the same descriptor receives the copied fields, so the result has this
// message's exact class.
std::shared_ptr<KRVx_PBGeneratedMessage> KRVx_PBGeneratedMessage::copy() const {
  KRVx_PBMessagePtr result = descriptor_->newMessage();
  copyFieldsInto(*result);
  return result;
}

bool KRVx_PBGeneratedMessage::isEqual(const PBObject& object) const {
  if (this == &object) return true;
  auto* other = dynamic_cast<const Message*>(&object);
  if (other == nullptr || other->descriptor_ != descriptor_) return false;
  for (const Field* field : descriptor_->fields()) {
    // Two empty arrays count as equal without calling isEqual, whether either was autocreated or
    // stored.
    if (field->isRepeated()) {
      auto mine = KRVx_PBGetArrayIvarWithField(this, field);
      auto theirs = KRVx_PBGetArrayIvarWithField(other, field);
      if (mine->count() == 0 && theirs->count() == 0) continue;
      if (!mine->isEqual(*theirs)) return false;
      continue;
    }
    // Singular fields must agree on the has-bit, so a set field holding its default still differs
    // from an unset one. Fields unset on both sides are skipped.
    bool has = KRVx_PBGetHasIvar(this, field->hasIndex());
    if (has != KRVx_PBGetHasIvar(other, field->hasIndex())) return false;
    if (!has) continue;
    if (KRVx_PBTypeIsObject(field->type())) {
      PBObjectPtr a = KRVx_PBGetObjectIvarWithFieldNoAutocreate(this, field);
      PBObjectPtr b = KRVx_PBGetObjectIvarWithFieldNoAutocreate(other, field);
      // The same object on both sides short-circuits; otherwise the objects are compared deeply.
      if (a != b && !a->isEqual(*b)) return false;
    } else if (!ScalarsEqual(this, other, field)) {
      return false;
    }
  }
  // A missing extension map and an empty one are treated alike.
  bool mineEmpty = !extensionMap_ || extensionMap_->empty();
  bool theirsEmpty = !other->extensionMap_ || other->extensionMap_->empty();
  if (!mineEmpty || !theirsEmpty) {
    // The emptiness test returns before the sizes are read, so a null map is never dereferenced.
    // With equal sizes, finding every key of this map in the other's, with equal values, proves
    // the maps equal.
    if (mineEmpty != theirsEmpty || extensionMap_->size() != other->extensionMap_->size()) {
      return false;
    }
    for (const auto& [extension, value] : *extensionMap_) {
      auto found = other->extensionMap_->find(extension);
      if (found == other->extensionMap_->end()) return false;
      if (value != found->second && !value->isEqual(*found->second)) return false;
    }
  }
  // A null unknown-field set counts the same as one holding zero fields. The sets are compared in
  // full only when both hold fields.
  uint64_t myUnknown = unknownFields_ ? unknownFields_->countOfFields() : 0;
  uint64_t theirUnknown = other->unknownFields_ ? other->unknownFields_->countOfFields() : 0;
  if (myUnknown == 0 && theirUnknown == 0) return true;
  if (myUnknown == 0 || theirUnknown == 0) return false;
  return unknownFields_->isEqual(*other->unknownFields_);
}

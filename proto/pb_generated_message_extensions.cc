// Extension values as stored state of a message.

#include <algorithm>

#include "proto/pb_exceptions.h"
#include "proto/pb_extension_field.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"

// Raises an invalid-argument exception when the extension belongs to another message type; a null
// containing type is named as an empty string in the reason. getExtension, both setExtension
// overloads, addExtension and clearExtension call it first, while hasExtension,
// getExistingExtension and extensionsCurrentlySet do not.
void KRVx_PBGeneratedMessage::checkExtension(const KRVx_PBExtensionField* extension) const {
  if (extension->containingType() != descriptor_) {
    std::string containing =
        extension->containingType() != nullptr ? extension->containingType()->name() : "";
    PBRaise(kPBInvalidArgumentException, "Extension " + extension->singletonName() +
                                             " used on wrong class (" + descriptor_->name() +
                                             " instead of " + containing + ")");
  }
}

// Reads in three steps: a stored value wins; otherwise a singular message extension gets a cached
// placeholder that names this message as its autocreator; anything else, including an unset
// repeated extension, returns the extension's default value rather than an empty array.
PBObjectPtr KRVx_PBGeneratedMessage::getExtension(const KRVx_PBExtensionField* extension) const {
  checkExtension(extension);
  if (PBObjectPtr value = getExistingExtension(extension)) return value;
  if (!extension->isRepeated() && extension->descriptor().isMessage()) {
    // The method is const but fills autocreatedExtensionMap_, so the lock keeps two readers of one
    // message from each creating a placeholder.
    std::lock_guard<std::mutex> lock(readOnlyMutex());
    if (!autocreatedExtensionMap_) autocreatedExtensionMap_ = std::make_unique<ExtensionMap>();
    // operator[] inserts a null slot on the first read, and the reference lets the new placeholder
    // be stored in place, so later reads return that same object.
    PBObjectPtr& placeholder = (*autocreatedExtensionMap_)[extension];
    if (!placeholder) {
      placeholder = newMessageWithAutocreator(
          extension->msgClass(), const_cast<KRVx_PBGeneratedMessage*>(this), extension);
    }
    return placeholder;
  }
  return extension->defaultValue();
}

// Gives only what was stored: never a placeholder or a default, and null when the map was never
// created or the key is absent.
PBObjectPtr KRVx_PBGeneratedMessage::getExistingExtension(
    const KRVx_PBExtensionField* extension) const {
  if (!extensionMap_) return nullptr;
  auto found = extensionMap_->find(extension);
  return found == extensionMap_->end() ? nullptr : found->second;
}

// A placeholder made by getExtension does not count as set, because only extensionMap_ is
// consulted.
bool KRVx_PBGeneratedMessage::hasExtension(const KRVx_PBExtensionField* extension) const {
  return extensionMap_ && extensionMap_->count(extension) != 0;
}

// The order is whatever ExtensionMap iterates in; callers that need field-number order use
// sortedExtensionsInUse.
std::vector<const KRVx_PBExtensionField*> KRVx_PBGeneratedMessage::extensionsCurrentlySet() const {
  std::vector<const KRVx_PBExtensionField*> result;
  if (extensionMap_) {
    for (const auto& [extension, value] : *extensionMap_) result.push_back(extension);
  }
  return result;
}

// compareByFieldNumber serves as the less-than, so the output ascends by field number, and
// writeExtensionsToCodedOutputStream depends on that order for its early break.
std::vector<const KRVx_PBExtensionField*> KRVx_PBGeneratedMessage::sortedExtensionsInUse() const {
  std::vector<const KRVx_PBExtensionField*> result = extensionsCurrentlySet();
  std::stable_sort(result.begin(), result.end(),
                   [](const KRVx_PBExtensionField* a, const KRVx_PBExtensionField* b) {
                     return a->compareByFieldNumber(*b);
                   });
  return result;
}

void KRVx_PBGeneratedMessage::setExtension(const KRVx_PBExtensionField* extension,
                                           PBObjectPtr value) {
  // A null value means clear, and clearExtension still runs checkExtension.
  if (!value) {
    clearExtension(extension);
    return;
  }
  checkExtension(extension);
  // Repeated extensions hold an array that only addExtension and the indexed setExtension change.
  if (extension->isRepeated()) {
    PBRaise(kPBInvalidArgumentException, "Must call addExtension() for repeated types.");
  }
  if (!extensionMap_) extensionMap_ = std::make_unique<ExtensionMap>();
  (*extensionMap_)[extension] = std::move(value);
  // Once a real value is stored, the placeholder handed out earlier is dropped from the cache and
  // detached with clearAutocreator.
  if (extension->descriptor().isMessage() && autocreatedExtensionMap_) {
    auto found = autocreatedExtensionMap_->find(extension);
    if (found != autocreatedExtensionMap_->end()) {
      PBObjectPtr placeholder = std::move(found->second);
      autocreatedExtensionMap_->erase(found);
      static_cast<KRVx_PBGeneratedMessage&>(*placeholder).clearAutocreator();
    }
  }
  // Every mutator makes this call only after the map has changed.
  KRVx_PBBecomeVisibleToAutocreator(this);
}

void KRVx_PBGeneratedMessage::addExtension(const KRVx_PBExtensionField* extension,
                                           PBObjectPtr value) {
  checkExtension(extension);
  if (!extension->isRepeated()) {
    PBRaise(kPBInvalidArgumentException, "Must call setExtension() for singular types.");
  }
  if (!extensionMap_) extensionMap_ = std::make_unique<ExtensionMap>();
  // The array is created on the first add, with object values, and the same slot is then appended
  // to.
  PBObjectPtr& array = (*extensionMap_)[extension];
  if (!array) array = std::make_shared<KRVx_PBMutableArray>(KRVx_PBArrayValueTypeObject);
  static_cast<KRVx_PBMutableArray&>(*array).addObject(std::move(value));
  KRVx_PBBecomeVisibleToAutocreator(this);
}

void KRVx_PBGeneratedMessage::setExtension(const KRVx_PBExtensionField* extension, uint64_t index,
                                           PBObjectPtr value) {
  checkExtension(extension);
  if (!extension->isRepeated()) {
    PBRaise(kPBInvalidArgumentException, "Must call setExtension() for singular types.");
  }
  // An indexed set on an extension that was never added does nothing, and the index is checked
  // only by replaceObjectAtIndex.
  PBObjectPtr array = getExistingExtension(extension);
  if (!array) return;
  static_cast<KRVx_PBMutableArray&>(*array).replaceObjectAtIndex(index, std::move(value));
  KRVx_PBBecomeVisibleToAutocreator(this);
}

void KRVx_PBGeneratedMessage::clearExtension(const KRVx_PBExtensionField* extension) {
  checkExtension(extension);
  // erase returns 0 for an absent key, so clearing an unset extension skips the notification; a
  // cached placeholder is left untouched.
  if (!extensionMap_ || extensionMap_->erase(extension) == 0) return;
  KRVx_PBBecomeVisibleToAutocreator(this);
}

void KRVx_PBGeneratedMessage::writeExtensionsToCodedOutputStream(
    KRVx_PBCodedOutputStream& output, const KRVx_PBExtensionRange& range) const {
  // Relies on ascending order: extensions 5, 10 and 20 with range [8, 15) skip 5, write 10 and
  // stop at 20; at() cannot miss, because every listed extension came from this map.
  if (!extensionMap_) return;
  for (const KRVx_PBExtensionField* extension : sortedExtensionsInUse()) {
    uint32_t number = static_cast<uint32_t>(extension->fieldNumber());
    if (number < range.start()) continue;
    if (number >= range.end()) break;
    extension->writeValue(extensionMap_->at(extension), output);
  }
}

// Sums the tagged size of every set extension with no range filter, so the iteration order does
// not matter.
uint64_t KRVx_PBGeneratedMessage::extensionsSerializedSize() const {
  uint64_t size = 0;
  if (extensionMap_) {
    for (const auto& [extension, value] : *extensionMap_) {
      size += extension->computeSerializedSizeIncludingTag(value);
    }
  }
  return size;
}

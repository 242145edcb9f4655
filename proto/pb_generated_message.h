#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "proto/pb_arena.h"
#include "proto/pb_descriptor.h"
#include "proto/pb_message_coding.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"
#include "proto/pb_output_stream.h"
#include "proto/unknown_field_set.h"

class KRVx_PBCodedInputStream;
class KRVx_PBCodedOutputStream;
class KRVx_PBExtensionField;
class KRVx_PBExtensionRegistry;

inline constexpr const char kKRVx_PBGeneratedMessageErrorDomain[] =
    "KRVx_PBGeneratedMessageErrorDomain";
inline constexpr const char kKRVx_PBErrorReasonKey[] = "KRVx_PBErrorReasonKey";
inline constexpr int64_t kKRVx_PBGeneratedMessageParseErrorCode = -100;

// The base of every message. A message's values live in one zero-filled storage block laid out
// by its class's field table: has-bits first, then one slot per field. Everything else (typed
// reads and writes, parsing, writing, merging, equality, text output) walks the descriptor.
// Messages are always held by shared pointers (make them with a class's message() or the
// descriptor's newMessage()): a placeholder attaches itself to its parent through one.
class KRVx_PBGeneratedMessage : public PBObject,
                                public PBMessageCoding,
                                public PBMutableArrayDelegate,
                                public std::enable_shared_from_this<KRVx_PBGeneratedMessage> {
 public:
  using ExtensionMap = std::map<const KRVx_PBExtensionField*, PBObjectPtr>;

  explicit KRVx_PBGeneratedMessage(const KRVx_PBDescriptor* descriptor);
  ~KRVx_PBGeneratedMessage() override;
  KRVx_PBGeneratedMessage(const KRVx_PBGeneratedMessage&) = delete;
  KRVx_PBGeneratedMessage& operator=(const KRVx_PBGeneratedMessage&) = delete;

  const KRVx_PBDescriptor* descriptor() const { return descriptor_; }
  uint8_t* messageStorage() const { return reinterpret_cast<uint8_t*>(storage_); }

  // Placeholders: a sub-message handed out for an unset field, which becomes the parent's value
  // on its first write.
  static std::shared_ptr<KRVx_PBGeneratedMessage> newMessageWithAutocreator(
      const KRVx_PBDescriptor* messageClass, KRVx_PBGeneratedMessage* autocreator,
      const KRVx_PBFieldDescriptor* field);
  static std::shared_ptr<KRVx_PBGeneratedMessage> newMessageWithAutocreator(
      const KRVx_PBDescriptor* messageClass, KRVx_PBGeneratedMessage* autocreator,
      const KRVx_PBExtensionField* extension);
  bool wasAutocreatedBy(const KRVx_PBGeneratedMessage* parent) const {
    return autocreator_ != nullptr && autocreator_ == parent;
  }
  void clearAutocreator();

  // Extensions (pb_generated_message_extensions.cc).
  PBObjectPtr getExtension(const KRVx_PBExtensionField* extension) const;
  PBObjectPtr getExistingExtension(const KRVx_PBExtensionField* extension) const;
  bool hasExtension(const KRVx_PBExtensionField* extension) const;
  std::vector<const KRVx_PBExtensionField*> extensionsCurrentlySet() const;
  std::vector<const KRVx_PBExtensionField*> sortedExtensionsInUse() const;
  void setExtension(const KRVx_PBExtensionField* extension, PBObjectPtr value);
  void addExtension(const KRVx_PBExtensionField* extension, PBObjectPtr value);
  void setExtension(const KRVx_PBExtensionField* extension, uint64_t index, PBObjectPtr value);
  void clearExtension(const KRVx_PBExtensionField* extension);
  void writeExtensionsToCodedOutputStream(KRVx_PBCodedOutputStream& output,
                                          const KRVx_PBExtensionRange& range) const;
  uint64_t extensionsSerializedSize() const;

  // Unknown fields.
  const KRVx_PBUnknownFieldSet* unknownFields() const { return unknownFields_.get(); }
  void setUnknownFields(const KRVx_PBUnknownFieldSet* unknownFields);
  KRVx_PBUnknownFieldSet& mutableUnknownFields();
  void mergeUnknownFields(const KRVx_PBUnknownFieldSet* other);

  void clear();
  // Whether every required field (recursively) is set. Nothing enforces it on parse or write.
  bool isInitialized() const;

  // Parsing (pb_generated_message_parse.cc). The class-level entries take the class's descriptor;
  // generated classes wrap them with their own types. The forms with an error out-parameter
  // answer null and an error of domain "KRVx_PBGeneratedMessageErrorDomain", code -100, for
  // malformed input; the others raise.
  static std::shared_ptr<KRVx_PBGeneratedMessage> parseFromData(
      const KRVx_PBDescriptor* messageClass, const platform::Data& data,
      const KRVx_PBExtensionRegistry* extensionRegistry);
  static std::shared_ptr<KRVx_PBGeneratedMessage> parseFromData(
      const KRVx_PBDescriptor* messageClass, const platform::Data& data,
      const KRVx_PBExtensionRegistry* extensionRegistry, std::optional<platform::Error>* error);
  static std::shared_ptr<KRVx_PBGeneratedMessage> parseFromCodedInputStream(
      const KRVx_PBDescriptor* messageClass, KRVx_PBCodedInputStream& input,
      const KRVx_PBExtensionRegistry* extensionRegistry, std::optional<platform::Error>* error);
  static std::shared_ptr<KRVx_PBGeneratedMessage> parseDelimitedFromCodedInputStream(
      const KRVx_PBDescriptor* messageClass, KRVx_PBCodedInputStream& input,
      const KRVx_PBExtensionRegistry* extensionRegistry, std::optional<platform::Error>* error);
  void mergeFromData(const platform::Data& data, const KRVx_PBExtensionRegistry* extensionRegistry);
  void mergeFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                 const KRVx_PBExtensionRegistry* extensionRegistry) override;
  void mergeDelimitedFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                          const KRVx_PBExtensionRegistry* extensionRegistry);
  bool parseUnknownField(KRVx_PBCodedInputStream& input,
                         const KRVx_PBExtensionRegistry* extensionRegistry, int32_t tag);
  void parseMessageSet(KRVx_PBCodedInputStream& input,
                       const KRVx_PBExtensionRegistry* extensionRegistry);

  // Writing and sizes (pb_generated_message_write.cc).
  void writeToCodedOutputStream(KRVx_PBCodedOutputStream& output) const override;
  void writeField(const KRVx_PBFieldDescriptor* field, KRVx_PBCodedOutputStream& output) const;
  void writeDelimitedToCodedOutputStream(KRVx_PBCodedOutputStream& output) const;
  // Through a coded stream with a 4,096-byte buffer; raises "WriteFailed" when the output stream
  // takes fewer bytes than offered. The output stream is closed in every case.
  void writeToOutputStream(std::shared_ptr<PBOutputStream> output) const;
  void writeDelimitedToOutputStream(std::shared_ptr<PBOutputStream> output) const;
  platform::Data data() const;
  platform::Data delimitedData() const;
  uint64_t serializedSize() const override;

  // Value semantics (pb_generated_message_value.cc).
  void mergeFrom(const KRVx_PBGeneratedMessage& other);
  // A copy that shares sub-messages, strings and bytes with this message but has its own arrays,
  // unknown fields and extension map.
  std::shared_ptr<KRVx_PBGeneratedMessage> copy() const;
  std::shared_ptr<KRVx_PBGeneratedMessage> mutableCopy() const { return copy(); }
  void copyFieldsInto(KRVx_PBGeneratedMessage& target) const;
  bool isEqual(const PBObject& other) const override;
  // The class: every message of a class hashes alike, which keeps hash and isEqual consistent.
  uint64_t hash() const override { return reinterpret_cast<uintptr_t>(descriptor_); }
  // "<Class 0x...>: {\n" and the text form indented by four spaces, then "}"; sensitive fields
  // print "<redacted>".
  std::string description() const override;
  std::string className() const override { return descriptor_->name(); }

  // The array delegate: the first element added to an autocreated array marks its field set.
  void pbMutableArray(KRVx_PBMutableArray& array, uint64_t willAddElements) override;

 private:
  void internalClear();
  std::shared_ptr<KRVx_PBGeneratedMessage> sharedSelf() const;
  void checkExtension(const KRVx_PBExtensionField* extension) const;

  const KRVx_PBDescriptor* descriptor_;
  // In the arena the message itself lives in (which its control block holds), else owned.
  uint64_t* storage_;
  std::shared_ptr<KRVx_PBUnknownFieldSet> unknownFields_;
  std::unique_ptr<ExtensionMap> extensionMap_;
  mutable std::unique_ptr<ExtensionMap> autocreatedExtensionMap_;
  KRVx_PBGeneratedMessage* autocreator_ = nullptr;
  const KRVx_PBFieldDescriptor* autocreatorField_ = nullptr;
  const KRVx_PBExtensionField* autocreatorExtension_ = nullptr;
  bool storageInArena_ = false;

  // Guards the creation of placeholders and autocreated arrays by concurrent readers: one of a
  // fixed set of locks chosen by the message's address, so that a parsed tree of thousands of
  // messages does not carry a lock in each. Held only while a placeholder is made, never around
  // another lock.
  std::mutex& readOnlyMutex() const;

  friend void KRVx_PBBecomeVisibleToAutocreator(KRVx_PBGeneratedMessage* message);
  friend PBObjectPtr KRVx_PBGetObjectIvarWithField(const KRVx_PBGeneratedMessage* message,
                                                   const KRVx_PBFieldDescriptor* field);
  friend std::shared_ptr<KRVx_PBMutableArray> KRVx_PBGetArrayIvarWithField(
      const KRVx_PBGeneratedMessage* message, const KRVx_PBFieldDescriptor* field);
  friend void KRVx_PBSetRetainedObjectIvarWithField(KRVx_PBGeneratedMessage* message,
                                                    const KRVx_PBFieldDescriptor* field,
                                                    PBObjectPtr value);
};

using KRVx_PBMessagePtr = std::shared_ptr<KRVx_PBGeneratedMessage>;

// Converts what a parse raised into the error value of the entries with an error out-parameter.
platform::Error KRVx_PBMakeParseError(const std::string& reason);

// Typed class-level entries for a generated class T (which derives from this template).
template <typename T>
class KRVx_PBMessage : public KRVx_PBGeneratedMessage {
 public:
  using KRVx_PBGeneratedMessage::KRVx_PBGeneratedMessage;

  // In the arena of a parse running on this thread, else on the heap (generated classes make
  // their instances here).
  static std::shared_ptr<T> message() { return KRVx_PBMakeShared<T>(); }
  static std::shared_ptr<T> parseFromData(const platform::Data& data,
                                          const KRVx_PBExtensionRegistry* registry = nullptr) {
    return cast(KRVx_PBGeneratedMessage::parseFromData(T::descriptor(), data, registry));
  }
  static std::shared_ptr<T> parseFromData(const platform::Data& data,
                                          std::optional<platform::Error>* error) {
    return cast(KRVx_PBGeneratedMessage::parseFromData(T::descriptor(), data, nullptr, error));
  }
  static std::shared_ptr<T> parseFromData(const platform::Data& data,
                                          const KRVx_PBExtensionRegistry* registry,
                                          std::optional<platform::Error>* error) {
    return cast(KRVx_PBGeneratedMessage::parseFromData(T::descriptor(), data, registry, error));
  }
  static std::shared_ptr<T> parseFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                                      const KRVx_PBExtensionRegistry* registry,
                                                      std::optional<platform::Error>* error) {
    return cast(KRVx_PBGeneratedMessage::parseFromCodedInputStream(T::descriptor(), input, registry,
                                                                   error));
  }
  static std::shared_ptr<T> parseDelimitedFromCodedInputStream(
      KRVx_PBCodedInputStream& input, const KRVx_PBExtensionRegistry* registry,
      std::optional<platform::Error>* error) {
    return cast(KRVx_PBGeneratedMessage::parseDelimitedFromCodedInputStream(T::descriptor(), input,
                                                                            registry, error));
  }
  std::shared_ptr<T> copy() const { return cast(KRVx_PBGeneratedMessage::copy()); }

 private:
  static std::shared_ptr<T> cast(std::shared_ptr<KRVx_PBGeneratedMessage> message) {
    return std::static_pointer_cast<T>(std::move(message));
  }
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "proto/pb_generated_message.h"

// The typed reads and writes through which every value moves in and out of a message's storage.
// They trust their caller to pass a field of the message's own class with the matching function
// (generated accessors and the runtime always do).

inline bool KRVx_PBGetHasIvar(const KRVx_PBGeneratedMessage* message, uint32_t hasIndex) {
  const uint8_t* storage = message->messageStorage();
  if (storage == nullptr) return false;
  const auto* words = reinterpret_cast<const uint32_t*>(storage);
  return (words[hasIndex / 32] >> (hasIndex % 32) & 1u) != 0;
}
inline void KRVx_PBSetHasIvar(KRVx_PBGeneratedMessage* message, uint32_t hasIndex, bool value) {
  auto* words = reinterpret_cast<uint32_t*>(message->messageStorage());
  uint32_t bit = 1u << (hasIndex % 32);
  if (value) {
    words[hasIndex / 32] |= bit;
  } else {
    words[hasIndex / 32] &= ~bit;
  }
}

// Reads: the slot when the has-bit is set, else the field's default.
bool KRVx_PBGetBoolIvarWithField(const KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f);
int32_t KRVx_PBGetInt32IvarWithField(const KRVx_PBGeneratedMessage* m,
                                     const KRVx_PBFieldDescriptor* f);
uint32_t KRVx_PBGetUInt32IvarWithField(const KRVx_PBGeneratedMessage* m,
                                       const KRVx_PBFieldDescriptor* f);
int64_t KRVx_PBGetInt64IvarWithField(const KRVx_PBGeneratedMessage* m,
                                     const KRVx_PBFieldDescriptor* f);
uint64_t KRVx_PBGetUInt64IvarWithField(const KRVx_PBGeneratedMessage* m,
                                       const KRVx_PBFieldDescriptor* f);
float KRVx_PBGetFloatIvarWithField(const KRVx_PBGeneratedMessage* m,
                                   const KRVx_PBFieldDescriptor* f);
double KRVx_PBGetDoubleIvarWithField(const KRVx_PBGeneratedMessage* m,
                                     const KRVx_PBFieldDescriptor* f);
// Data, String, Message, Group: the value; an unset sub-message answers its placeholder (made on
// first read, has-bit left clear); an unset string or bytes field its boxed default.
PBObjectPtr KRVx_PBGetObjectIvarWithField(const KRVx_PBGeneratedMessage* message,
                                          const KRVx_PBFieldDescriptor* field);
const std::string& KRVx_PBGetStringIvarWithField(const KRVx_PBGeneratedMessage* m,
                                                 const KRVx_PBFieldDescriptor* f);
const platform::Data& KRVx_PBGetDataIvarWithField(const KRVx_PBGeneratedMessage* m,
                                                  const KRVx_PBFieldDescriptor* f);
KRVx_PBMessagePtr KRVx_PBGetMessageIvarWithField(const KRVx_PBGeneratedMessage* m,
                                                 const KRVx_PBFieldDescriptor* f);
// A repeated field's array, created empty (has-bit clear) on first read: never null.
std::shared_ptr<KRVx_PBMutableArray> KRVx_PBGetArrayIvarWithField(
    const KRVx_PBGeneratedMessage* message, const KRVx_PBFieldDescriptor* field);
// The same for a writer that owns the message (the parser): no lock, no new reference.
KRVx_PBMutableArray& KRVx_PBArrayIvarForWrite(KRVx_PBGeneratedMessage* message,
                                              const KRVx_PBFieldDescriptor* field);
// The raw slot of an object or repeated field: a placeholder or null included.
PBObjectPtr KRVx_PBGetObjectIvarWithFieldNoAutocreate(const KRVx_PBGeneratedMessage* m,
                                                      const KRVx_PBFieldDescriptor* f);

// Writes: store, set the has-bit, make the message visible to its autocreator.
void KRVx_PBSetBoolIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                 bool value);
void KRVx_PBSetInt32IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  int32_t value);
void KRVx_PBSetUInt32IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   uint32_t value);
void KRVx_PBSetInt64IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  int64_t value);
void KRVx_PBSetUInt64IvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   uint64_t value);
void KRVx_PBSetFloatIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  float value);
void KRVx_PBSetDoubleIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   double value);
// Stores an object (null clears an object or repeated field). Objects are stored as given.
void KRVx_PBSetRetainedObjectIvarWithField(KRVx_PBGeneratedMessage* message,
                                           const KRVx_PBFieldDescriptor* field, PBObjectPtr value);
void KRVx_PBSetStringIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                   std::string value);
void KRVx_PBSetDataIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                 platform::Data value);
void KRVx_PBSetMessageIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                    KRVx_PBMessagePtr value);
// The repeated setter: null drops the array; an array of another value type than the field's
// raises "NSInvalidArgumentException".
void KRVx_PBSetArrayIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                  std::shared_ptr<KRVx_PBMutableArray> array);

// Has-clearers: scalars take back their default, objects and arrays are dropped. The generated
// has-clearers accept only false ("has fields can only be set to NO" otherwise).
void KRVx_PBSetHasScalarIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f);
void KRVx_PBSetHasObjectIvarWithField(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f);
// What every generated has-clearer calls.
void KRVx_PBClearFieldFromHasSetter(KRVx_PBGeneratedMessage* m, const KRVx_PBFieldDescriptor* f,
                                    bool value);

void KRVx_PBBecomeVisibleToAutocreator(KRVx_PBGeneratedMessage* message);
void KRVx_PBClearAutocreatedMessageIvarWithField(KRVx_PBGeneratedMessage* message,
                                                 const KRVx_PBFieldDescriptor* field);

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

// Small answers to simple questions and small chores of the interface layer. Failed platform
// calls give the neutral result (null, false or 0); only the byte-array readers raise.

// Equality of optional values: the same object (both null included) is equal, exactly one null
// is not, otherwise the values compare.
template <class T>
bool KRVAreEqualOrBothNil(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

// Texts, data and collections: both empty (null counts as empty) are equal.
bool KRVAreStringsEqualOrBothEmpty(const std::optional<std::string>& a,
                                   const std::optional<std::string>& b);
bool KRVAreDataEqualOrBothEmpty(const std::optional<platform::Data>& a,
                                const std::optional<platform::Data>& b);
template <class Collection>
bool KRVAreCollectionsEqualOrBothEmpty(const std::optional<Collection>& a,
                                       const std::optional<Collection>& b) {
  const bool a_empty = !a || a->empty();
  const bool b_empty = !b || b->empty();
  if (a_empty && b_empty) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool KRVAreBoolsEqual(bool a, bool b);
// False when p is not above 0; else true when p is at least a uniform random number in [0, 1),
// so 1 and above are always true.
bool KRVRandomBoolWithProbability(float p);
bool KRVBytesHavePrefix(const void* bytes, size_t length, const void* prefix, size_t prefixLength);
// Set bits among the low 32 bits.
int KRVCountNonZeroBitsFromBits(uint64_t bits);
// Resident bytes of the process; the peak goes to peak when given. Both 0 when unreadable.
uint64_t KRVGetMemoryUsage(uint64_t* peak);

// The 32-bit big-endian integer in the first four bytes. Fewer than four bytes raise
// NSInvalidArgumentException "There must be 4 bytes for an int".
int32_t KRVx_CUByteArrayToInt(const uint8_t* bytes, size_t length);
// The same at an offset. An offset beyond the length raises "Offset is more then length"; fewer
// than four bytes from the offset raise "There must be 4 bytes for an int".
int32_t KRVx_CUByteArrayWithOffsetToInt(const uint8_t* bytes, size_t length, size_t offset);

// Per-class errors: the domain is "com.orvane.Maps." and the class name.
std::string KRVCreateDomainForClass(const std::string& className);
platform::Error KRVMakeClassError(const std::string& className, int64_t code,
                                  platform::Value userInfo = platform::Value::Dictionary());
bool KRVIsErrorFromClass(const platform::Error& error, const std::string& className);
// Connection lost (−1005) or not connected (−1009); the domain is not looked at.
bool KRVIsOfflineError(const platform::Error& error);

// The label a screen reader announces for an element with this label and identifier: the label.
std::string KRVAccessibilityLabelToUse(const std::string& label, const std::string& identifier);

// "tel://" and the number with everything but "+-0123456789" removed; null for empty text.
std::optional<platform::URL> KRVPhoneNumberURL(const std::string& number);
bool KRVIsPhoneURL(const platform::URL& url);

// Runs its completion handler when destroyed.
class KRVScope {
 public:
  static std::shared_ptr<KRVScope> scopeWithCompletionHandler(std::function<void()> handler);
  explicit KRVScope(std::function<void()> completionHandler);
  ~KRVScope();
  KRVScope(const KRVScope&) = delete;
  KRVScope& operator=(const KRVScope&) = delete;

 private:
  std::function<void()> completionHandler_;
};

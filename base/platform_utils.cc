/*
 * Small free helpers for the interface layer: comparisons that treat null and empty alike, a
 * random coin, byte and bit helpers, a process memory reader, big-endian integer readers that
 * raise on short input, per-class error domains, phone URLs, and a scope that runs a handler when
 * destroyed. Each function stands alone. The only state is the random generator, one per thread.
 */
#include "base/platform_utils.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <string_view>

#include "platform/foundation/exception.h"

bool KRVAreStringsEqualOrBothEmpty(const std::optional<std::string>& a,
                                   const std::optional<std::string>& b) {
  return KRVAreCollectionsEqualOrBothEmpty(a, b);
}

bool KRVAreDataEqualOrBothEmpty(const std::optional<platform::Data>& a,
                                const std::optional<platform::Data>& b) {
  // Null and zero-size data both count as empty, so null equals an empty buffer but not non-empty
  // data.
  const bool a_empty = !a || a->size() == 0;
  const bool b_empty = !b || b->size() == 0;
  if (a_empty && b_empty) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool KRVAreBoolsEqual(bool a, bool b) { return a == b; }

bool KRVRandomBoolWithProbability(float p) {
  // The test is written as "not above zero" so that NaN, zero and negatives all give false without
  // drawing.
  if (!(p > 0)) return false;
  // Seeded once per thread on first use, so threads never share a generator.
  thread_local std::mt19937 generator{std::random_device{}()};
  // The 32-bit draw scaled by 2 to the minus 32 lands in [0, 1], so a p of 1 or more is never
  // below it.
  const float draw = static_cast<float>(static_cast<uint32_t>(generator())) * 0x1p-32f;
  return p >= draw;
}

bool KRVBytesHavePrefix(const void* bytes, size_t length, const void* prefix, size_t prefixLength) {
  if (length < prefixLength) return false;
  return prefixLength == 0 || std::memcmp(bytes, prefix, prefixLength) == 0;
}

int KRVCountNonZeroBitsFromBits(uint64_t bits) {
  // The cast keeps only the low 32 bits, so 0xF00000000F counts 4 set bits, not 8.
  return std::popcount(static_cast<uint32_t>(bits));
}

uint64_t KRVGetMemoryUsage(uint64_t* peak) {
  uint64_t resident = 0, high = 0;
  std::ifstream status("/proc/self/status");
  std::string line;
  auto kilobytes = [](const std::string& text) -> uint64_t {
    try {
      // Parses the number after the colon, skipping spaces and stopping at the unit, so "VmRSS:
      // 1234 kB" gives 1234 × 1024 bytes. Unparsable text gives 0.
      return std::stoull(text.substr(text.find(':') + 1)) * 1024;
    } catch (...) {
      return 0;
    }
  };
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) resident = kilobytes(line);
    if (line.rfind("VmHWM:", 0) == 0) high = kilobytes(line);
  }
  // A file that cannot be opened leaves both values at 0, and a peak without a resident value is
  // dropped as well.
  if (resident == 0) high = 0;
  if (peak != nullptr) *peak = high;
  return resident;
}

int32_t KRVx_CUByteArrayToInt(const uint8_t* bytes, size_t length) {
  return KRVx_CUByteArrayWithOffsetToInt(bytes, length, 0);
}

int32_t KRVx_CUByteArrayWithOffsetToInt(const uint8_t* bytes, size_t length, size_t offset) {
  // Checking the offset first keeps length − offset from wrapping below zero in the next test.
  if (offset > length) {
    throw platform::Exception(platform::kInvalidArgumentException, "Offset is more then length");
  }
  if (length - offset < 4) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              "There must be 4 bytes for an int");
  }
  const uint8_t* p = bytes + offset;
  // Big-endian assembly: bytes ff ff ff fe give 0xFFFFFFFE, which casts to −2.
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                              (uint32_t{p[2]} << 8) | uint32_t{p[3]});
}

std::string KRVAccessibilityLabelToUse(const std::string& label,
                                       const std::string& /*identifier*/) {
  return label;
}

std::string KRVCreateDomainForClass(const std::string& className) {
  return "com.orvane.Maps." + className;
}

platform::Error KRVMakeClassError(const std::string& className, int64_t code,
                                  platform::Value userInfo) {
  return platform::Error(KRVCreateDomainForClass(className), code, std::move(userInfo));
}

bool KRVIsErrorFromClass(const platform::Error& error, const std::string& className) {
  return error.domain == KRVCreateDomainForClass(className);
}

bool KRVIsOfflineError(const platform::Error& error) {
  return error.code == -1005 || error.code == -1009;
}

std::optional<platform::URL> KRVPhoneNumberURL(const std::string& number) {
  if (number.empty()) return std::nullopt;
  std::string digits;
  for (char c : number) {
    // Only plus, minus and digits are kept, so parentheses and spaces vanish while hyphens stay.
    if (std::string_view("+-0123456789").find(c) != std::string_view::npos) digits.push_back(c);
  }
  return platform::URL::fromString("tel://" + digits);
}

bool KRVIsPhoneURL(const platform::URL& url) { return url.scheme() == "tel"; }

std::shared_ptr<KRVScope> KRVScope::scopeWithCompletionHandler(std::function<void()> handler) {
  return std::make_shared<KRVScope>(std::move(handler));
}

KRVScope::KRVScope(std::function<void()> completionHandler)
    : completionHandler_(std::move(completionHandler)) {}

KRVScope::~KRVScope() {
  // An empty handler is skipped, so a scope made with null does nothing when destroyed.
  if (completionHandler_) completionHandler_();
}

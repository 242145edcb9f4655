/*
 * Parses, compares, packs and prints four-part versions held as int64 components.
 * setWithVersionString drives a small scanner that alternates integers and dots, stopping at the
 * first part it cannot read and leaving the remaining parts zero. Comparisons walk the components
 * in order, and the boundary check combines two full comparisons.
 */
#include "services/krv_version.h"

#include <cctype>
#include <limits>

#include "platform/foundation/exception.h"

namespace {

// A text scanner that, like the platform's scanner, skips white space before every item.
class VersionScanner {
 public:
  explicit VersionScanner(std::string_view text) : text_(text) {}

  // Leading white space is skipped even when no number follows. If no digit comes after the
  // optional sign, the function returns false without consuming the sign.
  bool scanInteger(int64_t* value) {
    skipWhiteSpace();
    size_t at = position_;
    bool negative = false;
    if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) {
      negative = text_[at] == '-';
      ++at;
    }
    if (at >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[at]))) return false;
    // Accumulate toward the sign so that the most negative value stays representable.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t result = 0;
    bool clamped = false;
    for (; at < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at])); ++at) {
      const int digit = text_[at] - '0';
      if (clamped) continue;
      // Clamps instead of overflowing: for a positive number, result > (kMax - digit) / 10 means
      // result * 10 + digit would exceed kMax. The remaining digits are still consumed.
      if (!negative && result > (kMax - digit) / 10) {
        result = kMax;
        clamped = true;
      } else if (negative && result < (kMin + digit) / 10) {
        result = kMin;
        clamped = true;
      } else {
        result = result * 10 + (negative ? -digit : digit);
      }
    }
    position_ = at;
    *value = result;
    return true;
  }

  bool scanCharacter(char c) {
    skipWhiteSpace();
    if (position_ >= text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }

 private:
  void skipWhiteSpace() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) {
      ++position_;
    }
  }

  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace

KRVVersion KRVVersion::versionWithString(std::optional<std::string_view> text) {
  KRVVersion version;
  version.setWithVersionString(text);
  return version;
}

void KRVVersion::setWithVersionString(std::optional<std::string_view> text) {
  components_.fill(0);
  if (!text) return;
  VersionScanner scanner(*text);
  if (!scanner.scanInteger(&components_[0])) return;
  for (size_t i = 1; i < kComponentCount; ++i) {
    if (!scanner.scanCharacter('.') || !scanner.scanInteger(&components_[i])) return;
  }
}

int64_t KRVVersion::componentAtIndex(size_t index) const {
  if (index >= kComponentCount) {
    throw platform::Exception(platform::kRangeException,
                              "KRVVersion componentAtIndex: index " + std::to_string(index) +
                                  " beyond bounds [0 .. 3]");
  }
  return components_[index];
}

KRVComparisonResult KRVVersion::compareVersion(const KRVVersion& other,
                                               size_t componentCount) const {
  // A count above four is limited to the four components.
  for (size_t i = 0; i < componentCount && i < kComponentCount; ++i) {
    if (components_[i] < other.components_[i]) return KRVComparisonResult::Ascending;
    if (components_[i] > other.components_[i]) return KRVComparisonResult::Descending;
  }
  return KRVComparisonResult::Same;
}

bool KRVVersion::didCrossBoundaryVersion(const KRVVersion& boundary,
                                         const std::optional<KRVVersion>& priorVersion) const {
  if (!priorVersion || boundary.majorComponent() == 0) return false;
  return priorVersion->compare(boundary) == KRVComparisonResult::Ascending &&
         boundary.compare(*this) != KRVComparisonResult::Descending;
}

int32_t KRVVersion::int32Value() const {
  uint32_t packed = 0;
  for (size_t i = 0; i < kComponentCount; ++i) {
    // Shifting in unsigned arithmetic keeps a first byte of 128 or more defined. For example,
    // 2.2.30010.0 packs 2, 2, 0x3A and 0 into 0x02023A00.
    packed = (packed << 8) | static_cast<uint32_t>(components_[i] & 0xff);
  }
  return static_cast<int32_t>(packed);
}

std::string KRVVersion::stringValue() const {
  return std::to_string(components_[0]) + "." + std::to_string(components_[1]) + "." +
         std::to_string(components_[2]) + "." + std::to_string(components_[3]);
}

#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <tuple>

// Where an item stands among the tappable things of a map: the tap class decides first (a
// higher class always wins a tap), the relative priority orders items within a class.
struct KRVEntityTapPriority {
  uint16_t tapClass = 0;
  uint16_t relativePriority = 0;

  friend bool operator==(const KRVEntityTapPriority&, const KRVEntityTapPriority&) = default;
};

// Tap classes of the items of this system.
inline constexpr uint16_t kKRVTapClassPlace = 0;
inline constexpr uint16_t kKRVTapClassOtherFeature = 8000;
inline constexpr uint16_t kKRVTapClassMyLocation = 16000;
inline constexpr uint16_t kKRVTapClassDefaultFeature = 16000;
inline constexpr uint16_t kKRVTapClassMarker = 24000;
inline constexpr uint16_t kKRVTapClassBubble = 32000;
inline constexpr uint16_t kKRVTapClassIncident = 40000;
inline constexpr uint16_t kKRVTapClassCallout = 48000;

// The full ordering of a tappable item: its priority, then its z-order (the draw order of the
// thing it stands for), then its rank. Compared member by member, each in its own signedness.
struct KRVEntityTapOrdering {
  struct ZOrder {
    int32_t first = 0;
    int32_t second = 0;
    uint32_t third = 0;
  };

  KRVEntityTapPriority tapPriority;
  ZOrder zOrder;
  int16_t rank = 0;

  friend bool operator<(const KRVEntityTapOrdering& a, const KRVEntityTapOrdering& b) {
    return std::tie(a.tapPriority.tapClass, a.tapPriority.relativePriority, a.zOrder.first,
                    a.zOrder.second, a.zOrder.third,
                    a.rank) < std::tie(b.tapPriority.tapClass, b.tapPriority.relativePriority,
                                       b.zOrder.first, b.zOrder.second, b.zOrder.third, b.rank);
  }
};

// Which tap classes take taps: a whitelist of the classes that do, or a blacklist of those that
// do not. The default, an empty blacklist, leaves every class tappable.
class KRVEntityTapClassStatusSet {
 public:
  KRVEntityTapClassStatusSet() = default;
  KRVEntityTapClassStatusSet(bool isWhitelist, std::initializer_list<uint16_t> classes)
      : is_whitelist_(isWhitelist), classes_(classes) {}
  KRVEntityTapClassStatusSet(bool isWhitelist, std::set<uint16_t> classes)
      : is_whitelist_(isWhitelist), classes_(std::move(classes)) {}

  bool isWhitelist() const { return is_whitelist_; }
  const std::set<uint16_t>& classes() const { return classes_; }
  bool IsActive(uint16_t tapClass) const { return (classes_.count(tapClass) > 0) == is_whitelist_; }

  friend bool operator==(const KRVEntityTapClassStatusSet&,
                         const KRVEntityTapClassStatusSet&) = default;

 private:
  bool is_whitelist_ = false;
  std::set<uint16_t> classes_;
};

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/stackshot/tvcs_utils.h"

// A visual element that a server answer described: its event id and click-tracking code.
class KRVServerVisualElement {
 public:
  virtual ~KRVServerVisualElement() = default;
  virtual std::string ei() const = 0;
  virtual std::string vzc() const = 0;
  // Optional: the feature fingerprint; nothing (or kKRVVisualElementFingerprintNone) for none.
  virtual std::optional<int64_t> fprint() const { return std::nullopt; }
};

inline constexpr int64_t kKRVVisualElementFingerprintNone = 0;

// An object that stands for several visual elements at once.
class KRVVisualElementContainer {
 public:
  virtual ~KRVVisualElementContainer() = default;
  virtual int32_t visualElementCount() const = 0;
  virtual void getEi(std::string* ei, std::string* vzc, int32_t* veType,
                     int32_t forVisualElementAtIndex) const = 0;
};

// Which of the visual-element protocols an object adopts, found once by its dynamic type.
struct KRVVisualElementRoles {
  const TVCSClientVisualElement* client = nullptr;
  const KRVServerVisualElement* server = nullptr;
  const KRVVisualElementContainer* container = nullptr;

  template <class T>
  static KRVVisualElementRoles of(const T* object) {
    KRVVisualElementRoles roles;
    if constexpr (std::is_polymorphic_v<T>) {
      roles.client = dynamic_cast<const TVCSClientVisualElement*>(object);
      roles.server = dynamic_cast<const KRVServerVisualElement*>(object);
      roles.container = dynamic_cast<const KRVVisualElementContainer*>(object);
    }
    return roles;
  }
};

#pragma once

#include <cstdint>
#include <map>

class KRVx_PBDescriptor;
class KRVx_PBExtensionField;

// Which extension a field number means on a given message class. Registries are built once by
// the file roots and only read afterwards.
class KRVx_PBExtensionRegistry {
 public:
  using ExtensionsByNumber = std::map<int32_t, const KRVx_PBExtensionField*>;

  // Stores the extension under its containing type and number, replacing an earlier entry.
  void addExtension(const KRVx_PBExtensionField* extension);
  void addExtensions(const KRVx_PBExtensionRegistry* other);
  const KRVx_PBExtensionField* getExtension(const KRVx_PBDescriptor* containingType,
                                            int32_t fieldNumber) const;
  const KRVx_PBExtensionField* extensionForDescriptor(const KRVx_PBDescriptor* containingType,
                                                      int32_t fieldNumber) const {
    return getExtension(containingType, fieldNumber);
  }
  ExtensionsByNumber& extensionMapForContainingType(const KRVx_PBDescriptor* containingType) {
    return map_[containingType];
  }

 private:
  std::map<const KRVx_PBDescriptor*, ExtensionsByNumber> map_;
};

#pragma once

#include <string>

class KRVx_PBExtensionField;
class KRVx_PBExtensionRegistry;

// The base of the one root class per message file. A root that declares extensions, or imports
// files, answers a registry (built once, on first use, and never changed afterwards); the others
// answer none. Roots publish their extensions under their singleton names
// ("<RootClass>_<extensionName>"), and generated roots also offer one static accessor per
// extension.
class KRVx_PBRootObject {
 public:
  static const KRVx_PBExtensionRegistry* extensionRegistry() { return nullptr; }
  // Enters the extension under its singleton name, replacing an earlier entry of that name.
  static void globallyRegisterExtension(const KRVx_PBExtensionField* extension);
  // The extension published under "<rootClassName>_<selector>", or none: the counterpart of
  // asking a root class for the class method named after an extension.
  static const KRVx_PBExtensionField* extensionForName(const std::string& rootClassName,
                                                       const std::string& selector);
};

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Bundle;
}

// The open-source licence texts, kept gzip-compressed in the bundle.
class KRVLicensesCache {
 public:
  // Licence texts are a few hundred kilobytes; inflation stops past this.
  static constexpr size_t kMaxLicenseTextBytes = size_t{8} << 20;

  // The text of the bundle's "<name>.gz", read on first use and inflated on every call. Nullopt
  // when the file is missing (nothing is cached then), does not inflate within the cap, or is
  // not UTF-8.
  static std::optional<std::string> licenseWithName(std::string_view name,
                                                    const platform::Bundle& bundle);
};

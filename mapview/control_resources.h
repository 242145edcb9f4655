#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/image.h"
#include "platform/text/text_drawing.h"

// String ids of the core string table that the on-map controls use.
enum KRVControlStringID : int32_t {
  kKRVStringMyLocationButtonAccessibilityLabel = 0,
  kKRVStringReportAProblem = 2,
  kKRVStringCompassButtonAccessibilityLabel = 3,
  kKRVStringCopyrightsOrvaneOnly = 5,
  kKRVStringCopyrightsFull = 6,
  kKRVStringLogoAccessibilityLabel = 7,
  kKRVStringCopyrightsMapDataOnly = 9,
  kKRVStringCopyrightsImageryOnly = 10,
};

// What the on-map controls take from the core resource bundle: images by name, texts of the
// string table by id, and the bundle's fonts. The map view hands the controls the core
// resources through this.
class KRVControlResources {
 public:
  virtual ~KRVControlResources() = default;
  // Null when the bundle has no such image.
  virtual std::shared_ptr<platform::Image> imageNamed(std::string_view name) const = 0;
  virtual std::string stringForID(int32_t stringID) const = 0;
  // None when the font cannot be loaded.
  virtual std::optional<platform::TextFont> fontWithName(std::string_view name,
                                                         double pointSize) const = 0;
};

// The bundle font of that name, else the system font of the same size.
platform::TextFont KRVControlFont(const KRVControlResources* resources, std::string_view name,
                                  double pointSize);

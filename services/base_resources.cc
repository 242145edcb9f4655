/*
 * Looks up strings, plural strings, files and images in one bundle. String ids map to keys through
 * a constant table offset by its first id; every string lookup goes through getKey and answers
 * "!<id>" when that fails. Images come from the bundle, or from tinting a plain image, and pass
 * through cachedImageWithKey. Its recursive lock lets a tinted image's producer fetch and cache
 * the plain image while the lock is held. A null bundle makes file lookups find nothing and
 * strings answer their keys.
 */
#include "services/base_resources.h"

#include <cstdio>
#include <utility>

#include "base/color_utils.h"
#include "base/plural_rules.h"
#include "base/tinted_image.h"
#include "platform/foundation/bundle.h"
#include "platform/graphics/image.h"
#include "services/bundle_image.h"

namespace {

// For an id of 42 outside the table the text is "!42".
std::string MissingString(int32_t stringID) { return "!" + std::to_string(stringID); }

}  // namespace

KRVBaseResources::KRVBaseResources(std::shared_ptr<platform::Bundle> bundle,
                                   std::span<const char* const> stringTable, int32_t tableOffset,
                                   std::string tableName, uint64_t imageCacheSize)
    : bundle_(std::move(bundle)),
      stringTable_(stringTable),
      stringTableOffset_(tableOffset),
      stringTableName_(std::move(tableName)),
      imageCache_(KRVLRUCache<std::string, platform::Image>::create(imageCacheSize,
                                                                    "KRVResourcesImageCache")) {}

bool KRVBaseResources::getKey(std::string* key, std::string* table, int32_t stringID) const {
  // In 64 bits, so that no id near the ends of the range wraps into the table.
  const int64_t index = int64_t{stringID} - stringTableOffset_;
  // Example: with offset 100 and three keys, id 101 gives index 1 and the second key, while ids 99
  // and 103 give -1 and 3 and fail. Both outputs are optional, so a caller may just test an id.
  if (index < 0 || index >= static_cast<int64_t>(stringTable_.size())) return false;
  if (key != nullptr) *key = stringTable_[static_cast<size_t>(index)];
  if (table != nullptr) *table = stringTableName_;
  return true;
}

std::string KRVBaseResources::stringForID(int32_t stringID) const {
  std::string key;
  if (!getKey(&key, nullptr, stringID)) return MissingString(stringID);
  // The key itself is passed as the default value for the lookup.
  return stringForID(stringID, key);
}

std::string KRVBaseResources::stringForID(int32_t stringID, std::string_view defaultValue) const {
  std::string key;
  std::string table;
  if (!getKey(&key, &table, stringID)) return MissingString(stringID);
  // Without a bundle the key stands in, unless a non-empty default was given.
  if (bundle_ == nullptr) return std::string(defaultValue.empty() ? key : defaultValue);
  return bundle_->localizedStringForKey(key, defaultValue, table);
}

std::string KRVBaseResources::formatStringForID(int32_t stringID, unsigned quantity) const {
  return formatStringForID(stringID, quantity, std::nullopt);
}

std::string KRVBaseResources::formatStringForID(
    int32_t stringID, unsigned quantity, std::optional<std::string_view> defaultValue) const {
  std::string key;
  std::string table;
  if (!getKey(&key, &table, stringID)) return MissingString(stringID);
  // With no bundle the text is the key itself, so the check below always answers the default.
  std::string text =
      bundle_ ? KRVx_yqp_localizedQuantityStringForKey(*bundle_, key, quantity, table) : key;
  // The lookup answers the bare key when the table has no form for it.
  if (text == key) return std::string(defaultValue.value_or(std::string_view()));
  return text;
}

std::optional<platform::URL> KRVBaseResources::URLForResource(std::string_view name,
                                                              std::string_view extension) const {
  return URLForResource(name, extension, {});
}

std::optional<platform::URL> KRVBaseResources::URLForResource(
    std::string_view name, std::string_view extension, std::string_view subdirectory) const {
  if (bundle_ == nullptr) return std::nullopt;
  std::optional<std::string> path = bundle_->pathForResource(name, extension, subdirectory);
  if (!path) return std::nullopt;
  return platform::URL::fileURLWithPath(*path);
}

std::optional<platform::Data> KRVBaseResources::dataForResource(std::string_view name,
                                                                std::string_view extension) const {
  if (bundle_ == nullptr) return std::nullopt;
  return bundle_->dataForResource(name, extension);
}

std::shared_ptr<platform::Image> KRVBaseResources::imageNamed(std::string_view name) {
  if (name.empty()) return nullptr;
  // The producer captures the name view and runs before this call returns.
  return cachedImageWithKey(std::string(name), [this, name] {
    return bundle_ ? KRVBundleImageNamed(*bundle_, name) : nullptr;
  });
}

std::shared_ptr<platform::Image> KRVBaseResources::imageNamed(
    std::string_view name, const std::optional<platform::Color>& tintColor) {
  if (!tintColor) return imageNamed(name);
  if (name.empty()) return nullptr;
  // The colour's hex text keeps different tints of one image apart in the cache, and apart from
  // the plain image's entry under the bare name.
  const std::string key = std::string(name) + "/tinted:" + KRVHexStringForColorRef(*tintColor);
  return cachedImageWithKey(key, [this, name, &tintColor] {
    // This re-enters cachedImageWithKey under the lock already held, so the plain image is cached
    // too.
    std::shared_ptr<platform::Image> plain = imageNamed(name);
    return plain ? KRVTintedImage(plain, tintColor) : nullptr;
  });
}

std::shared_ptr<platform::Image> KRVBaseResources::cachedImageWithKey(
    const std::string& key, const ImageProducer& producer) {
  // The lock is held across production, so a second thread asking for the same key waits and then
  // finds the stored image.
  std::lock_guard<std::recursive_mutex> lock(imageCacheMutex_);
  if (imageCache_ != nullptr) {
    if (std::shared_ptr<platform::Image> cached = imageCache_->objectForKey(key)) return cached;
  }
  std::shared_ptr<platform::Image> image = producer();
  // A null image is not stored, so a missing image is looked up again on the next call.
  if (image != nullptr && imageCache_ != nullptr) imageCache_->setObject(image, key);
  return image;
}

std::string KRVBaseResources::description() const {
  char address[32];
  // %p gives the object's address; className lets a subclass put its own name in front of it.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string(className()) + " " + address + ": " +
         (bundle_ ? bundle_->bundlePath() : std::string("(null)"));
}

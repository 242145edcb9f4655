#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/krv_lru_cache.h"
#include "platform/foundation/data.h"
#include "platform/foundation/url.h"
#include "platform/graphics/geometry.h"

namespace platform {
class Bundle;
class Image;
}  // namespace platform

// Resources of one bundle: strings of one table by number, plural strings, files, and images
// kept in a small least-recently-used cache.
class KRVBaseResources {
 public:
  using ImageProducer = std::function<std::shared_ptr<platform::Image>()>;

  // stringTable: the keys of the table, string id tableOffset first; the array is not copied
  // and must outlive the object (the tables are constants). The image cache keeps at most
  // imageCacheSize images (none for 0). bundle may be null: then nothing is found, and strings
  // answer their keys.
  KRVBaseResources(std::shared_ptr<platform::Bundle> bundle,
                   std::span<const char* const> stringTable, int32_t tableOffset,
                   std::string tableName, uint64_t imageCacheSize);
  virtual ~KRVBaseResources() = default;
  KRVBaseResources(const KRVBaseResources&) = delete;
  KRVBaseResources& operator=(const KRVBaseResources&) = delete;

  const std::shared_ptr<platform::Bundle>& bundle() const { return bundle_; }

  // The key and table of a string id; false for ids outside the table.
  bool getKey(std::string* key, std::string* table, int32_t stringID) const;

  // The localised text of the id's key, the key itself when no localisation has it, "!<id>" for
  // an id outside the table.
  std::string stringForID(int32_t stringID) const;
  // As above with defaultValue where the key would be answered.
  std::string stringForID(int32_t stringID, std::string_view defaultValue) const;
  // The plural form of the id's key for the quantity; when the table has no form of it, the
  // default value (the empty string without one). "!<id>" for an id outside the table.
  std::string formatStringForID(int32_t stringID, unsigned quantity) const;
  std::string formatStringForID(int32_t stringID, unsigned quantity,
                                std::optional<std::string_view> defaultValue) const;

  std::optional<platform::URL> URLForResource(std::string_view name,
                                              std::string_view extension) const;
  std::optional<platform::URL> URLForResource(std::string_view name, std::string_view extension,
                                              std::string_view subdirectory) const;
  std::optional<platform::Data> dataForResource(std::string_view name,
                                                std::string_view extension) const;

  // The bundle's image of that name (see KRVBundleImageNamed), through the cache; null for an
  // empty name or a missing image.
  std::shared_ptr<platform::Image> imageNamed(std::string_view name);
  // The image in one colour, cached under "<name>/tinted:<hex colour>"; without a colour the
  // plain image.
  std::shared_ptr<platform::Image> imageNamed(std::string_view name,
                                              const std::optional<platform::Color>& tintColor);
  // The cached image of the key, else the producer's, which is then cached (a null one is not).
  // Lookup, production and storing happen under the cache's lock, so one key is produced once.
  std::shared_ptr<platform::Image> cachedImageWithKey(const std::string& key,
                                                      const ImageProducer& producer);

  // "<class> <address>: <bundle path>".
  std::string description() const;

 protected:
  virtual const char* className() const { return "KRVBaseResources"; }

 private:
  const std::shared_ptr<platform::Bundle> bundle_;
  const std::span<const char* const> stringTable_;
  const int32_t stringTableOffset_;
  const std::string stringTableName_;
  // Re-entered when a producer asks for another image (a tinted image for its plain one).
  std::recursive_mutex imageCacheMutex_;
  const std::shared_ptr<KRVLRUCache<std::string, platform::Image>> imageCache_;
};

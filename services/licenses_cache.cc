/*
 * Returns an open-source licence text stored as a gzip file in a bundle. The compressed bytes are
 * read once per path and kept in a process-wide map guarded by a mutex. Each call inflates them
 * afresh, capped at kMaxLicenseTextBytes, and accepts the result only if it is valid UTF-8.
 */
#include "services/licenses_cache.h"

#include <map>
#include <mutex>

#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/data.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/text.h"

namespace {

// Compressed texts by file path. The files are few and small, so nothing is ever evicted.
struct LicenseFiles {
  std::mutex mutex;
  std::map<std::string, platform::Data, std::less<>> compressed;
};

LicenseFiles& Files() {
  // Allocated once and never destroyed, so it remains usable while statics are torn down at exit.
  static LicenseFiles* files = new LicenseFiles;
  return *files;
}

std::optional<platform::Data> CompressedLicense(const std::string& path) {
  LicenseFiles& files = Files();
  std::lock_guard<std::mutex> lock(files.mutex);
  if (auto found = files.compressed.find(path); found != files.compressed.end()) {
    return found->second;
  }
  std::optional<platform::Data> bytes = platform::FileUtil::readRegularFile(
      path, nullptr, platform::FileUtil::kDefaultMaxReadBytes, /*followLinks=*/true);
  // A failed read is not stored, so the next call for that path tries the file again.
  if (bytes) files.compressed.emplace(path, *bytes);
  return bytes;
}

}  // namespace

std::optional<std::string> KRVLicensesCache::licenseWithName(std::string_view name,
                                                             const platform::Bundle& bundle) {
  std::optional<std::string> path = bundle.pathForResource(name, "gz");
  if (!path) return std::nullopt;
  std::optional<platform::Data> compressed = CompressedLicense(*path);
  if (!compressed) return std::nullopt;
  std::optional<platform::Data> text =
      KRVx_qxb_dataByInflatingData(*compressed, nullptr, kMaxLicenseTextBytes);
  if (!text) return std::nullopt;
  std::string result = text->toString();
  if (!platform::IsValidUTF8(result)) return std::nullopt;
  return result;
}

/*
 * Gives each installation one 64-byte signing key. The first call makes it from the kernel's
 * random source and writes it atomically, with mode 0600, under the Preferences directory; later
 * calls read it back. A static mutex serializes the whole read-or-make step.
 */
#include "services/cookie_store_key.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "base/internal_report.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/file_util.h"

namespace krvcore::braid {
namespace {

platform::Data RandomKey() {
  std::vector<uint8_t> bytes(CookieStoreKey::kKeyLength);
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked or be interrupted, so the loop carries on from the
    // filled offset and retries on EINTR. Any other error, or a zero result, stops the process.
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    KRV_FATAL_CHECK(n > 0, "getrandom failed: %d", errno);
    filled += static_cast<size_t>(n);
  }
  return platform::Data(std::move(bytes));
}

}  // namespace

platform::Data CookieStoreKey::InstallationKey() {
  // Two stores made at once must not each make a key and have one overwrite the other.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::optional<platform::Error> error;
  std::optional<std::string> directory =
      platform::Directories::directory(platform::Directories::Kind::Preferences, &error);
  std::optional<std::string> path;
  if (directory) path = platform::Directories::childPath(*directory, kFileName);
  if (path) {
    std::optional<platform::Data> stored =
        platform::FileUtil::readRegularFile(*path, nullptr, kKeyLength);
    // A file of any other length, such as a truncated one, counts as absent, and a new key is made
    // below.
    if (stored && stored->size() == kKeyLength) return *stored;
  }
  platform::Data key = RandomKey();
  if (path) error = platform::AtomicFile::write(*path, key, 0600);
  if (!path || error) {
    KRV_REPORT_ERROR_INTERNAL("The cookie key could not be stored: %s",
                              error ? error->description().c_str() : "no directory");
  }
  return key;
}

}  // namespace krvcore::braid

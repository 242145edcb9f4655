/*
 * Checks licenseWithName on a real bundle resource against what the system's gzip produces. It
 * then writes files into a scratch bundle that inflate past the cap, are not gzip at all, or
 * inflate to bytes that are not UTF-8, and expects nothing from each.
 */
#include "services/licenses_cache.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "services/resource_bundle_test_support.h"

namespace {

// What the system's gzip makes of the file.
std::string SystemGunzip(const std::string& path) {
  // gzip -d -c writes the inflated file to stdout, which the loop below reads in 4 KiB chunks.
  FILE* pipe = popen(("gzip -d -c '" + path + "'").c_str(), "r");
  REQUIRE(pipe != nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // A non-zero status from pclose means gzip failed, so the expected text would be unusable.
  REQUIRE(pclose(pipe) == 0);
  return output;
}

void WriteBytes(const std::string& path, const platform::Data& data) {
  FILE* file = fopen(path.c_str(), "wb");
  REQUIRE(file != nullptr);
  fwrite(data.bytes(), 1, data.size(), file);
  fclose(file);
}

}  // namespace

TEST_CASE("Licence texts read back as the system gzip inflates them") {
  auto bundle = services_testing::MapsBundle();
  REQUIRE(bundle != nullptr);
  auto path = bundle->pathForResource("oss_licenses_maps.txt", "gz");
  REQUIRE(path.has_value());
  const std::string expected = SystemGunzip(*path);
  // Confirms the inflated text is the licence file rather than empty output.
  CHECK(expected.find("zlib") != std::string::npos);
  CHECK(KRVLicensesCache::licenseWithName("oss_licenses_maps.txt", *bundle) == expected);
  // The second call inflates the cached bytes again.
  CHECK(KRVLicensesCache::licenseWithName("oss_licenses_maps.txt", *bundle) == expected);
  CHECK_FALSE(KRVLicensesCache::licenseWithName("missing.txt", *bundle).has_value());
  // A name that climbs out of the bundle directory is expected to give nothing.
  CHECK_FALSE(KRVLicensesCache::licenseWithName("../oss_licenses_maps.txt", *bundle).has_value());
}

TEST_CASE("Licence texts that inflate too far or not at all give nothing") {
  platform::testing::ScratchRoot root;
  // The scratch directory serves as the bundle, so files written to it are found by name plus
  // ".gz".
  auto bundle = platform::Bundle::bundleWithPath(root.path());
  REQUIRE(bundle != nullptr);

  // 9 MiB of spaces compress to a few kilobytes but inflate past the cap.
  std::vector<uint8_t> spaces(KRVLicensesCache::kMaxLicenseTextBytes + (1 << 20), ' ');
  auto bomb = KRVx_qxb_dataByGzippingBytes(spaces.data(), spaces.size());
  REQUIRE(bomb.has_value());
  CHECK(bomb->size() < 64 * 1024);
  WriteBytes(root / "bomb.txt.gz", *bomb);
  CHECK_FALSE(KRVLicensesCache::licenseWithName("bomb.txt", *bundle).has_value());

  platform::testing::WriteTextFile(root / "plain.txt.gz", "not gzip at all");
  CHECK_FALSE(KRVLicensesCache::licenseWithName("plain.txt", *bundle).has_value());

  // 0xE9 stands alone without the continuation bytes UTF-8 needs after it, so this inflates fine
  // but fails the UTF-8 check.
  const std::string latin1 = "caf\xe9";
  auto notUTF8 = KRVx_qxb_dataByGzippingBytes(latin1.data(), latin1.size());
  REQUIRE(notUTF8.has_value());
  WriteBytes(root / "latin1.txt.gz", *notUTF8);
  CHECK_FALSE(KRVLicensesCache::licenseWithName("latin1.txt", *bundle).has_value());
}

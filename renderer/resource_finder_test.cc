/*
 * Builds a temporary bundle directory whose name includes the process id, so separate runs do not
 * collide. It writes a valid 3x2 PNG inside the bundle and another copy just outside it. It then
 * checks that IOSResourceFinder finds only names inside the bundle, and that LoadPNGTexture
 * returns null for missing, escaping or undecodable files.
 */
#include "renderer/resource_finder.h"

#include <doctest/doctest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/gl/gles.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace resource_finder_cases {

using namespace krvcore::renderer;

TEST_CASE("resource finder loads PNGs by name within its bundle") {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("krv-resource-finder-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "inner");
  auto image = platform::Image::withPixels(3, 2, platform::PixelFormat::ARGB32Premultiplied,
                                           std::vector<uint8_t>(3 * 2 * 4, 0x80));
  const std::optional<platform::Data> png = platform::EncodePNG(*image);
  REQUIRE(png.has_value());
  // outside.png sits in the bundle's parent directory, so "../outside" would reach it if look-ups
  // could leave the bundle.
  for (const auto& path : {root / "arrow.png", root.parent_path() / "outside.png"}) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()),
               static_cast<std::streamsize>(png->size()));
  }
  // This file has a .png name but its text is not PNG data, so it is found yet fails to decode.
  std::ofstream(root / "broken.png") << "not a png";

  ios::IOSResourceFinder finder(platform::Bundle::bundleWithPath(root.string()));
  CHECK(finder.PathForResourceName("arrow", "png").has_value());
  CHECK_FALSE(finder.PathForResourceName("missing", "png").has_value());
  CHECK_FALSE(finder.PathForResourceName("../outside", "png").has_value());
  CHECK_FALSE(finder.PathForResourceName("inner/../../outside", "png").has_value());

  auto loaded = LoadPNGTexture("arrow", ios::kFormatConversionRGB565, finder);
  REQUIRE(loaded != nullptr);
  CHECK(loaded->GetWidth() == 3);
  CHECK(loaded->GetHeight() == 2);
  // The test expects GL_RGBA with GL_UNSIGNED_BYTE even though an RGB565 conversion was requested.
  CHECK(loaded->GetSignature() == ImageDataSignature(3, 2, GL_RGBA, GL_UNSIGNED_BYTE));
  CHECK(LoadPNGTexture("missing", ios::kFormatConversionNone, finder) == nullptr);
  CHECK(LoadPNGTexture("../outside", ios::kFormatConversionNone, finder) == nullptr);
  CHECK(LoadPNGTexture("broken", ios::kFormatConversionNone, finder) == nullptr);

  // The file outside the bundle is removed on its own because remove_all(root) covers only the
  // bundle directory.
  std::filesystem::remove(root.parent_path() / "outside.png");
  std::filesystem::remove_all(root);
}

}  // namespace resource_finder_cases

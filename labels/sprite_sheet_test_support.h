#pragma once

// Test support (included by tests only): a sprite sheet PNG written to a temporary folder and a
// finder that looks resources up there, so generated atlases load a real image.

#include <doctest/doctest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "labels/generated_texture_atlas.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "renderer/resource_finder.h"

namespace sprite_sheet_test {

class FolderFinder : public krvcore::renderer::ResourceFinder {
 public:
  explicit FolderFinder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<std::string> PathForResourceName(const std::string& name,
                                                 const std::string& extension) const override {
    const auto path = folder_ / (name + "." + extension);
    if (!std::filesystem::exists(path)) return std::nullopt;
    return path.string();
  }

 private:
  std::filesystem::path folder_;
};

// A folder holding `sheet.png`, a width x height image of one grey, removed at the end.
class SheetFolder {
 public:
  SheetFolder(int width, int height) {
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("krv-sprites-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
    auto image = platform::Image::withPixels(
        width, height, platform::PixelFormat::ARGB32Premultiplied,
        std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0xff));
    const std::optional<platform::Data> png = platform::EncodePNG(*image);
    REQUIRE(png.has_value());
    std::ofstream(folder_ / "sheet.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()),
               static_cast<std::streamsize>(png->size()));
  }
  ~SheetFolder() { std::filesystem::remove_all(folder_); }
  SheetFolder(const SheetFolder&) = delete;
  SheetFolder& operator=(const SheetFolder&) = delete;

  FolderFinder finder() const { return FolderFinder(folder_); }

 private:
  std::filesystem::path folder_;
};

}  // namespace sprite_sheet_test

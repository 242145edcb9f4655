#pragma once

// Test support (included by tests only): label styles and a style table of them, icon images,
// and a server resource manager answered by the local BRAID server.

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/int32_array.h"
#include "base/system_clock.h"
#include "labels/glyph_test_support.h"
#include "model/style_id.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "services/braid_connection_test_support.h"
#include "services/server_resource_manager.h"
#include "tiles/model_style.h"
#include "tiles/model_style_icon.h"
#include "tiles/style_table.h"
#include "tools/braid_server/resource_handler.h"

namespace point_label_test {

using krvcore::model::StyleID;

struct TextLook {
  uint32_t color = 0xFF202020u;
  uint32_t outline_color = 0;
  float outline_width = 1.0f;
  uint8_t size = 12;
  float leading = 1.0f;
  uint32_t box_fill = 0;
  uint32_t box_outline_color = 0;
  float box_outline_width = 0;
};

inline std::shared_ptr<KRVModelStyle> LabelStyle(const TextLook& look, int32_t zoom = 14) {
  krvcore::model::TextStyle text;
  text.color_ = look.color;
  text.outline_color_ = look.outline_color;
  text.outline_width_ = look.outline_width;
  text.size_ = look.size;
  text.leading_ratio_ = look.leading;
  uint8_t flags = KRVModelStyle::kComponentTextStyle;
  krvcore::model::TextBoxStyle box;
  if (look.box_fill != 0 || look.box_outline_width > 0) {
    flags |= KRVModelStyle::kComponentTextBoxStyle;
    box.fill_color_ = look.box_fill;
    box.stroke_.color_ = look.box_outline_color;
    box.stroke_.width_ = look.box_outline_width;
    box.stroke_.width_eighths_ = static_cast<uint16_t>(look.box_outline_width * 8);
  }
  return std::make_shared<KRVModelStyle>(flags, std::vector<uint32_t>{},
                                         std::vector<krvcore::model::Stroke>{}, text, box,
                                         krvcore::model::Stroke{}, nullptr, 0, 0, zoom);
}

// Styling ID i + 1 (label kind) has style i at zooms 1 to 22.
inline std::shared_ptr<KRVStyleTable> Table(const std::vector<std::shared_ptr<KRVModelStyle>>& styles) {
  std::vector<std::shared_ptr<KRVStyleEntry>> entries;
  for (size_t i = 0; i < styles.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    entries.push_back(std::make_shared<KRVStyleEntry>(
        StyleID{static_cast<int64_t>(i + 1), KRVStyleTypeLabel}, KRVInt32Array(&index, 1)));
  }
  const int32_t zoom = 1;
  return std::make_shared<KRVStyleTable>(styles, KRVInt32Array(&zoom, 1), entries);
}

inline StyleID StyleNumber(int64_t i) { return StyleID{i, KRVStyleTypeLabel}; }

// A premultiplied image of one colour (ARGB bytes as the image keeps them: B, G, R, A).
inline std::shared_ptr<platform::Image> SolidImage(int width, int height, uint32_t argb) {
  const uint8_t a = argb >> 24;
  auto premultiply = [a](uint32_t c) { return static_cast<uint8_t>((c & 0xFF) * a / 255); };
  std::vector<uint8_t> bytes;
  for (int i = 0; i < width * height; ++i) {
    bytes.insert(bytes.end(),
                 {premultiply(argb), premultiply(argb >> 8), premultiply(argb >> 16), a});
  }
  return platform::Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(bytes));
}

inline std::shared_ptr<KRVModelStyleIcon> ImageIcon(int width, int height, uint32_t argb) {
  return std::make_shared<KRVModelStyleIcon>(SolidImage(width, height, argb), 0, 0);
}

// A manager of server resources fetched from a BRAID server on loopback, which serves the
// resources the test gives it.
struct ResourceServer {
  ResourceServer() {
    resources.install(net.server);
    manager = KRVServerResourceManager::create(net.connection, nullptr, nullptr,
                                               KRVSystemClock::create(), 64, 0);
    REQUIRE(manager);
    manager->startWithCompletionHandler(nullptr);
  }

  void ServeImage(const std::string& url, int width, int height, uint32_t argb) {
    const auto png = platform::EncodePNG(*SolidImage(width, height, argb));
    REQUIRE(png);
    braid_server::ResourceHandler::Resource resource;
    resource.body.assign(reinterpret_cast<const char*>(png->bytes()), png->size());
    resource.contentType = "image/png";
    resources.setResource(url, resource);
  }

  // Pumps the main loop (bounded) until the condition holds.
  static bool RunUntil(const std::function<bool()>& condition) {
    return platform::RunLoop::main()->runUntil(condition, 20.0);
  }

  services_test::ConnectionFixture net;
  braid_server::ResourceHandler resources;
  std::shared_ptr<KRVServerResourceManager> manager;
};

}  // namespace point_label_test

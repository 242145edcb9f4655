/*
 * Helps point-label tests build styles, style tables, solid images, points of interest and
 * labelled features, and fetch resources over loopback. LabelStyle and Table make a
 * one-entry-per-style table. MakePOI and MakeFeature turn a POIParts into a POILabelableFeature.
 * LabelEnvironment bundles the theme, atlases and LabelingParams that GLPointLabelFactory needs to
 * make labels from these. ResourceServer installs a resource handler on a test connection's server
 * and starts a resource manager over that connection; ServeImage adds PNG bodies for URLs, and
 * RunUntil pumps the main loop while the test waits.
 */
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

// The defaults describe plain text with no box.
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
  // Every style gets a text component; the box component is added only in the branch below.
  uint8_t flags = KRVModelStyle::kComponentTextStyle;
  krvcore::model::TextBoxStyle box;
  // A box needs a fill or a positive outline width, so an outline colour with width 0 adds no box.
  if (look.box_fill != 0 || look.box_outline_width > 0) {
    flags |= KRVModelStyle::kComponentTextBoxStyle;
    box.fill_color_ = look.box_fill;
    box.stroke_.color_ = look.box_outline_color;
    box.stroke_.width_ = look.box_outline_width;
    // The width is also kept in eighths, truncated: 1.5 gives 12 and 0.1 gives 0.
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

// Matches the IDs that Table hands out: StyleNumber(1) names the first style in the list.
inline StyleID StyleNumber(int64_t i) { return StyleID{i, KRVStyleTypeLabel}; }

// A premultiplied image of one colour (ARGB bytes as the image keeps them: B, G, R, A).
inline std::shared_ptr<platform::Image> SolidImage(int width, int height, uint32_t argb) {
  // Alpha is the top byte, and each colour channel is scaled by it: a channel of 255 with alpha
  // 128 becomes 255 * 128 / 255 = 128.
  const uint8_t a = argb >> 24;
  // Integer division truncates, so premultiplied channels round down.
  auto premultiply = [a](uint32_t c) { return static_cast<uint8_t>((c & 0xFF) * a / 255); };
  std::vector<uint8_t> bytes;
  // Writes four bytes for each of width * height pixels; a zero size gives no bytes.
  for (int i = 0; i < width * height; ++i) {
    // The low byte comes first and the shifts by 8 and 16 follow it; alpha itself is stored
    // unscaled.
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
    // Installing the handler on the fixture's server is what lets later ServeImage calls answer
    // requests that arrive over net.connection.
    resources.install(net.server);
    manager = KRVServerResourceManager::create(net.connection, nullptr, nullptr,
                                               KRVSystemClock::create(), 64, 0);
    // Stops the test if create returned null, before start is called on it.
    REQUIRE(manager);
    manager->startWithCompletionHandler(nullptr);
  }

  void ServeImage(const std::string& url, int width, int height, uint32_t argb) {
    // Encodes the same premultiplied solid image that SolidImage makes; REQUIRE fails the test if
    // encoding fails.
    const auto png = platform::EncodePNG(*SolidImage(width, height, argb));
    REQUIRE(png);
    braid_server::ResourceHandler::Resource resource;
    // Copies the encoded bytes into the body as chars.
    resource.body.assign(reinterpret_cast<const char*>(png->bytes()), png->size());
    resource.contentType = "image/png";
    resources.setResource(url, resource);
  }

  // Pumps the main loop (bounded) until the condition holds.
  static bool RunUntil(const std::function<bool()>& condition) {
    return platform::RunLoop::main()->runUntil(condition, 20.0);
  }

  // Members are built in declaration order and destroyed in reverse, so net exists before the
  // manager that uses its connection and outlives it.
  services_test::ConnectionFixture net;
  braid_server::ResourceHandler resources;
  std::shared_ptr<KRVServerResourceManager> manager;
};

}  // namespace point_label_test

#include "labels/gl_point_label.h"
#include "labels/texture_atlases_context.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_type.h"
#include "vector/camera.h"
#include "vector/poi_labelable_feature.h"

namespace point_label_test {

namespace passes = krvcore::renderer::KRVVectorMap;

// A point of interest told field by field: POIParts(at).Primary({...}).Secondary({...}).
struct POIParts {
  // With nothing else set, a point has rotation 1, rank 1, no label elements, and one absolute
  // position at its location.
  explicit POIParts(krvcore::model::Point2D at) : location(at) {}
  POIParts& Rotation(float r) { rotation = r; return *this; }
  POIParts& Primary(std::vector<krvcore::model::LabelElement> e) { primary = std::move(e); return *this; }
  POIParts& Secondary(std::vector<krvcore::model::LabelElement> e) { secondary = std::move(e); return *this; }
  POIParts& Relative(std::vector<krvcore::model::Alignment> r) { relative_positions = std::move(r); return *this; }
  POIParts& Attributes(int32_t a) { attributes = a; return *this; }
  POIParts& Rank(int16_t r) { rank = r; return *this; }
  // Leaves the point with an empty list of absolute positions, although location is still passed
  // on.
  POIParts& NoPosition() { has_position = false; return *this; }
  POIParts& Metadata(std::shared_ptr<const KRVx_TVBRoadwiseFeatureMetadata> m) { metadata = std::move(m); return *this; }

  krvcore::model::Point2D location;
  float rotation = 1.0f;
  std::vector<krvcore::model::LabelElement> primary;
  std::vector<krvcore::model::LabelElement> secondary;
  std::vector<krvcore::model::Alignment> relative_positions;
  int32_t attributes = 0;
  int16_t rank = 1;
  bool has_position = true;
  std::shared_ptr<const KRVx_TVBRoadwiseFeatureMetadata> metadata;
};

// Takes parts by value so that its label lists can be moved into the point of interest.
inline std::shared_ptr<KRVPointOfInterest> MakePOI(POIParts parts) {
  std::vector<krvcore::model::AbsolutePosition> positions;
  // Makes at most one absolute position, at the location and with the given rotation.
  if (parts.has_position) {
    krvcore::model::AbsolutePosition position;
    position.position = parts.location;
    position.rotation = parts.rotation;
    positions.push_back(position);
  }
  // Both label groups take 5 as their second argument, and the feature ID and style ID are
  // default-constructed; the other numbers are the same for every test point.
  return std::make_shared<KRVPointOfInterest>(
      KRVRenderOpInfo(0, parts.metadata, 0, 0), nullptr, 15, parts.location,
      krvcore::model::FeatureID(), std::move(positions),
      krvcore::model::LabelGroup(std::move(parts.primary), 5),
      krvcore::model::LabelGroup(std::move(parts.secondary), 5),
      std::move(parts.relative_positions), krvcore::model::StyleID(), parts.rank, 0, -1,
      parts.attributes,
      "poi", krvcore::model::kDefaultLabelAlignment);
}

inline std::shared_ptr<krvcore::vector::POILabelableFeature> MakeFeature(
    std::shared_ptr<KRVPointOfInterest> poi, std::shared_ptr<const KRVStyleTable> table,
    std::shared_ptr<KRVTileType> type = KRVTileTypeBase()) {
  // Each call makes a new label source named base, with no indoor IDs and fixed pass IDs for
  // backgrounds, billboarded icons, text strokes and text outlines.
  return std::make_shared<krvcore::vector::POILabelableFeature>(
      std::move(poi), 14, krvcore::base::MakeReffed<krvcore::vector::LabelSource>("base"),
      std::set<krvcore::model::IndoorID>(), false, std::move(type), std::move(table),
      passes::kPassIDLabelBackgrounds, passes::kPassIDBillboardedLabelIcons,
      passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines);
}

inline krvcore::base::reffed_ptr<krvcore::vector::Camera> MakeCamera(
    krvcore::model::Point2D target, float zoom, double tilt_degrees = 0,
    double bearing_degrees = 0, int width = 256, int height = 256) {
  // Degrees become radians here as well: a bearing of 90 gives pi/2.
  auto render_target = krvcore::base::MakeReffed<krvcore::renderer::RenderTarget>(width, height, 1);
  krvcore::vector::CameraPosition position(target, zoom, tilt_degrees * std::numbers::pi / 180,
                                           bearing_degrees * std::numbers::pi / 180, 0);
  return krvcore::base::MakeReffed<krvcore::vector::Camera>(render_target, position);
}

}  // namespace point_label_test

#include "labels/gl_point_label_factory.h"
#include "labels/labeling_params.h"

namespace point_label_test {

// Lets the glyph queue finish and the main loop deliver what it loaded.
inline void DeliverGlyphs(krvcore::vector::text::GlyphCache& cache) {
  // Waits for the cache's loads, then runs the main loop until idle three times, so work posted by
  // one pass can run in the next.
  cache.WaitUntilGlyphsLoaded();
  for (int i = 0; i < 3; ++i) platform::RunLoop::main()->runUntilIdle();
}

// What making point labels takes: the label font, a theme that scales text from the style, the
// atlases, a style table and the job's parameters for a camera. Glyph loads still out finish
// before it goes, so that nothing reaches atlases and a context that are gone.
struct LabelEnvironment {
  LabelEnvironment(krvcore::base::reffed_ptr<krvcore::vector::Camera> camera,
                   std::shared_ptr<KRVStyleTable> styles)
      : table(std::move(styles)) {
    // Loads the label font before any label is made.
    glyph_test::LabelFont("Tessly-Regular", 12);
    theme.scale_text_from_style = 1;
    params->camera = std::move(camera);
    // params keeps the theme's address, which is why copying is deleted: a copy's params would
    // point at another object's theme.
    params->theme = &theme;
    // Members are built in declaration order (theme, table, atlases, params) before this body
    // runs, so atlases and params already exist here.
    params->atlases = atlases;
    params->point_label_factory =
        krvcore::base::MakeReffed<krvcore::vector::GLPointLabelFactory>();
  }
  // Runs before the members are destroyed, while atlases still exists.
  ~LabelEnvironment() { DeliverGlyphs(*atlases->glyph_cache()); }
  LabelEnvironment(const LabelEnvironment&) = delete;
  LabelEnvironment& operator=(const LabelEnvironment&) = delete;

  // The label the factory makes for the point of interest, or null.
  krvcore::base::reffed_ptr<krvcore::vector::GLLabel> Make(
      const POIParts& parts, std::shared_ptr<KRVTileType> type = KRVTileTypeBase()) {
    // Each call makes a new point of interest and feature from parts, so separate labels share
    // only the table and this environment.
    return params->point_label_factory->CreateLabel(MakeFeature(MakePOI(parts), table, type),
                                                    *params, 0, platform::RunLoop::main());
  }
  krvcore::base::reffed_ptr<krvcore::vector::GLPointLabel> MakePoint(const POIParts& parts) {
    auto label = Make(parts);
    REQUIRE(label);
    // Static-casts to GLPointLabel; kTakeNewRef adds a reference of its own, because label drops
    // its reference when it goes out of scope.
    return krvcore::base::reffed_ptr<krvcore::vector::GLPointLabel>(
        static_cast<krvcore::vector::GLPointLabel*>(label.get()), krvcore::base::kTakeNewRef);
  }
  // Its rendering copy.
  krvcore::base::reffed_ptr<krvcore::vector::GLPointLabel> Copy(const POIParts& parts) {
    // The original point label is released once cloned, and only the clone is returned.
    auto copy = MakePoint(parts)->Clone(platform::RunLoop::main());
    return krvcore::base::reffed_ptr<krvcore::vector::GLPointLabel>(
        static_cast<krvcore::vector::GLPointLabel*>(copy.get()), krvcore::base::kTakeNewRef);
  }

  krvcore::vector::LabelTheme theme;
  std::shared_ptr<KRVStyleTable> table;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases =
      krvcore::base::MakeReffed<krvcore::vector::TextureAtlasesContext>(
          platform::RunLoop::main(), 1.0);
  krvcore::base::reffed_ptr<krvcore::vector::LabelingParams> params =
      krvcore::base::MakeReffed<krvcore::vector::LabelingParams>();
};

}  // namespace point_label_test

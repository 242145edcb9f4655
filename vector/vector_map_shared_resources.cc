/*
 * Builds the process-wide map GL objects in one constructor pass. These are the blend, depth, line
 * and colour-mask states, a white texture, four polygon offsets, the indoor and building stencils,
 * eight write/check stencil pairs for tile parity and eight for indoor-animation parity, plus the
 * built-in indoor styles. Each object gets a debug name through KRVNamedResource. Callers later
 * pick tile stencils by tile coordinates through the parity helpers. The road and route textures
 * are loaded through the resource finder only on first request, under lazyLock_, and then cached.
 */
#include "vector/vector_map_shared_resources.h"

#include <utility>

#include "base/int32_array.h"
#include "platform/gl/gles.h"
#include "renderer/gl_context_pool.h"
#include "renderer/image_data.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"
#include "vector/mipmapped_texture.h"

using krvcore::base::MakeReffed;
using krvcore::renderer::BlendState;
using krvcore::renderer::ColorMaskState;
using krvcore::renderer::DepthBufferState;
using krvcore::renderer::LineState;
using krvcore::renderer::PolygonState;
using krvcore::renderer::StencilState;
using krvcore::renderer::TextureState;

// The values these states carry are the GLES2 enumerants themselves.
static_assert(GL_SRC_ALPHA == 770 && GL_ONE_MINUS_SRC_ALPHA == 771 && GL_ONE == 1);
static_assert(GL_LESS == 513 && GL_LEQUAL == 515);
static_assert(GL_ALPHA == 6406 && GL_LINEAR_MIPMAP_LINEAR == 9987);
static_assert(GL_TEXTURE0 == 33984 && GL_TEXTURE1 == 33985);
static_assert(GL_NEAREST == 9728 && GL_LINEAR == 9729);
static_assert(GL_REPEAT == 10497 && GL_CLAMP_TO_EDGE == 33071);
static_assert(GL_RGB == 6407 && GL_UNSIGNED_BYTE == 5121);
static_assert(GL_TRIANGLES == 4 && GL_TRIANGLE_STRIP == 5 && GL_STATIC_DRAW == 35044);

// Each coordinate adds its lowest bit, so the index is always 0 to 7 and fits the eight-entry
// arrays; under two's complement a negative coordinate also gives 0 or 1. Example: x = 5, y = 6,
// zoom = 3 gives 1 + 0 + 4 = 5.
int32_t KRVTileStencilParityIndex(int32_t x, int32_t y, int32_t zoom) {
  return (x & 1) + 2 * (y & 1) + 4 * (zoom & 1);
}

// Bit b of the index selects bits[b]. Example: index 5 has bits 0 and 2 set, so with {2, 4, 8} the
// reference is 2 | 8 = 10, and with {16, 32, 64} it is 16 | 64 = 80. Index 0 gives 0.
uint32_t KRVStencilReferenceForParityIndex(int32_t index, const std::array<uint32_t, 3>& bits) {
  uint32_t reference = 0;
  for (int b = 0; b < 3; ++b) {
    if ((index & (1 << b)) != 0) reference |= bits[b];
  }
  return reference;
}

namespace {

// GL_ALWAYS lets every fragment pass, and GL_REPLACE in the last operation slot stores the
// reference. The mask is given twice, so only the masked field of the stencil byte is compared and
// written, and the other fields stay as they are.
krvcore::base::reffed_ptr<StencilState> WriteStencil(int32_t reference, uint32_t mask,
                                                     const char* name) {
  return KRVNamedResource(MakeReffed<StencilState>(GL_ALWAYS, reference, mask, mask, GL_KEEP, GL_KEEP,
                                        GL_REPLACE),
               name);
}

// Fragments pass only where the masked bits compare to the reference by function. The pass
// argument decides whether a passing fragment keeps those bits or replaces them with the
// reference.
krvcore::base::reffed_ptr<StencilState> CheckStencil(uint32_t function, int32_t reference,
                                                     uint32_t mask, uint32_t pass,
                                                     const char* name) {
  return KRVNamedResource(MakeReffed<StencilState>(function, reference, mask, mask, GL_KEEP, GL_KEEP, pass),
               name);
}

int32_t ParityIndex(const KRVTileCoords& coords) {
  return KRVTileStencilParityIndex(coords.x(), coords.y(), coords.zoom());
}

}  // namespace

// A function-local static, built once. Names run from the largest level to the 1 x 1 one, the same
// order in which the loader treats them as levels 0 upward.
const std::array<const char*, KRVVectorMapSharedResources::kRoadTextureLevelCount>&
KRVVectorMapSharedResources::RoadTextureLevelNames() {
  static const std::array<const char*, kRoadTextureLevelCount> names = {
      "road_256-64", "road_128-32", "road_64-16", "road_32-8", "road_16-4",
      "road_8-2",    "road_4-1",    "road_2-1",   "road_1-1"};
  return names;
}

KRVVectorMapSharedResources::KRVVectorMapSharedResources(
    std::shared_ptr<const krvcore::renderer::ResourceFinder> finder)
    : finder_(std::move(finder)) {
  // The pooled context stays current until the end of the constructor, so every GL object below is
  // made in it.
  krvcore::renderer::GLScopedContextFromPool scope;
  basicBlend_ = KRVNamedResource(MakeReffed<BlendState>(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                      "KRVVectorMapResourceCache Basic Blend");
  premultipliedAlphaBlend_ = KRVNamedResource(MakeReffed<BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
                                   "KRVVectorMapResourceCache PremultipliedAlphaBlend");
  lessDepthBufferState_ = KRVNamedResource(MakeReffed<DepthBufferState>(GL_LESS),
                                "KRVVectorMapResourceCache lessDepthBufferState");
  lEqualDepthBufferState_ = KRVNamedResource(MakeReffed<DepthBufferState>(GL_LEQUAL),
                                  "KRVVectorMapResourceCache lEqualDepthBufferState");
  basicLineState_ = KRVNamedResource(MakeReffed<LineState>(1.0f), "KRVVectorMapResourceCache basicLineState");
  colorMaskOffState_ = KRVNamedResource(MakeReffed<ColorMaskState>(false, false, false, false),
                             "KRVVectorMapResourceCache colorMaskOffState");

  // A 1 x 1 RGB image with every byte set to 255, wrapped below as a clamped texture.
  auto white = MakeReffed<krvcore::renderer::MutableImageData>(1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                                                               false, false);
  for (uint8_t& byte : white->pixels()) byte = 255;
  whiteTextureState_ = KRVNamedResource(MakeReffed<TextureState>(krvcore::base::reffed_ptr<
                                                          krvcore::renderer::ImageData>(white),
                                                      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE),
                             "whiteTextureState");

  // Offsets grow with i. For example, i = 0 gives (0.3, 0.3) and i = 3 gives (0.3 + 2.7, 0.3 +
  // 3.6) = (3.0, 3.9), which is the increasing order the accessor promises.
  for (int i = 0; i < 4; ++i) {
    offsetPolygonStates_.push_back(KRVNamedResource(MakeReffed<PolygonState>(0.3f + 0.9f * i, 0.3f + 1.2f * i),
                                         "KRVVectorMapResourceCache Offset PolygonState"));
  }

  writeIndoorStencilState_ = WriteStencil(1, kKRVIndoorStencilMask,
                                          "KRVVectorMapResourceCache Write Indoor Stencil State");
  // This check passes only where bit 0 already equals 1, the footprint written by the state above,
  // and it keeps that bit unchanged.
  checkIndoorStencilState_ = CheckStencil(GL_EQUAL, 1, kKRVIndoorStencilMask, GL_KEEP,
                                          "KRVVectorMapResourceCache Check Indoor Stencil State");
  // GL_NOTEQUAL against 128 under mask 128 passes only where bit 7 is still clear, and GL_REPLACE
  // then sets that bit. A second building fragment on the same pixel therefore fails.
  buildingStencilState_ = CheckStencil(GL_NOTEQUAL, 128, kKRVBuildingStencilMask, GL_REPLACE,
                                       "KRVVectorMapResourceCache Building Stencil State");

  // Made before the styles and stencils, though nothing below reads it.
  texturePool_ = std::make_unique<KRVTexturePool>(kTexturePoolCapacity);
  createHardcodedStyles();

  // Entry i serves every tile whose parity index is i. For example, i = 5 gives reference 10,
  // which is written and checked under mask 14 only.
  for (int i = 0; i < 8; ++i) {
    const auto reference =
        static_cast<int32_t>(KRVStencilReferenceForParityIndex(i, kTileStencilBits));
    writeTileStencilStates_[i] = WriteStencil(reference, kKRVTileStencilMask,
                                              "KRVVectorMapResourceCache Write Tile Stencil State");
    checkTileStencilStates_[i] =
        CheckStencil(GL_EQUAL, reference, kKRVTileStencilMask, GL_KEEP,
                     "KRVVectorMapResourceCache Check Tile Stencil State");
  }
  // The same eight parities, placed in bits 4 to 6 so these masks sit beside the tile masks in one
  // stencil byte without touching them.
  for (int i = 0; i < 8; ++i) {
    const auto reference =
        static_cast<int32_t>(KRVStencilReferenceForParityIndex(i, kIndoorAnimStencilBits));
    writeIndoorAnimStencilStates_[i] =
        WriteStencil(reference, kKRVIndoorAnimStencilMask,
                     "KRVVectorMapResourceCache Write IndoorAnim Stencil State");
    checkIndoorAnimStencilStates_[i] =
        CheckStencil(GL_EQUAL, reference, kKRVIndoorAnimStencilMask, GL_KEEP,
                     "KRVVectorMapResourceCache Check IndoorAnim Stencil State");
  }
}

// Builds the three client-made indoor styles. The outline goes into its own style table, keyed by
// indoorOutlineStylingID_; the two fills are bare styles.
void KRVVectorMapSharedResources::createHardcodedStyles() {
  indoorOutlineStylingID_ = krvcore::model::StyleID{0x40000000, 0};
  krvcore::model::Stroke outline;
  outline.color_ = 0xFFE8780A;
  outline.width_eighths_ = 12;
  outline.width_ = 1.5f;
  krvcore::model::TextStyle text;
  auto outlineStyle = std::make_shared<KRVModelStyle>(
      KRVModelStyle::kComponentStrokes, std::vector<uint32_t>{},
      std::vector<krvcore::model::Stroke>{outline}, text, krvcore::model::TextBoxStyle{},
      krvcore::model::Stroke{}, nullptr, 0, 0, kKRVModelStyle_ClientGeneratedZoom);
  // Each of the eight zooms, 14 to 21, maps to index 0, the table's single outline style. So a
  // lookup at any of those zooms, such as 17 in the test, finds the same stroke.
  const int32_t zooms[] = {14, 15, 16, 17, 18, 19, 20, 21};
  const int32_t indices[8] = {};
  auto entry = std::make_shared<KRVStyleEntry>(indoorOutlineStylingID_, KRVInt32Array(indices, 8));
  indoorOutlineStyleTable_ = std::make_shared<KRVStyleTable>(
      std::vector<std::shared_ptr<KRVModelStyle>>{outlineStyle}, KRVInt32Array(zooms, 8),
      std::vector<std::shared_ptr<KRVStyleEntry>>{entry});
  // Captures the empty text style by reference; this is sound because the lambda is only called
  // inside this function, while text is alive.
  auto fill = [&](uint32_t color) {
    return std::make_shared<KRVModelStyle>(
        KRVModelStyle::kComponentFillColors, std::vector<uint32_t>{color},
        std::vector<krvcore::model::Stroke>{}, text, krvcore::model::TextBoxStyle{},
        krvcore::model::Stroke{}, nullptr, 0, 0, kKRVModelStyle_ClientGeneratedZoom);
  };
  indoorStencilStyle_ = fill(0xFF282828);
  indoorShadowStyle_ = fill(0x40000000);
}

// ParityIndex always falls within 0 to 7, so this lookup and the three below never index past the
// arrays.
KRVVectorMapSharedResources::StencilStateRef
KRVVectorMapSharedResources::writeTileStencilForTileCoords(const KRVTileCoords& coords) const {
  return writeTileStencilStates_[ParityIndex(coords)];
}

KRVVectorMapSharedResources::StencilStateRef
KRVVectorMapSharedResources::checkTileStencilForTileCoords(const KRVTileCoords& coords) const {
  return checkTileStencilStates_[ParityIndex(coords)];
}

KRVVectorMapSharedResources::StencilStateRef
KRVVectorMapSharedResources::writeIndoorAnimStencilForTileCoords(
    const KRVTileCoords& coords) const {
  return writeIndoorAnimStencilStates_[ParityIndex(coords)];
}

KRVVectorMapSharedResources::StencilStateRef
KRVVectorMapSharedResources::checkIndoorAnimStencilForTileCoords(
    const KRVTileCoords& coords) const {
  return checkIndoorAnimStencilStates_[ParityIndex(coords)];
}

KRVVectorMapSharedResources::TextureStateRef KRVVectorMapSharedResources::roadTextureState() {
  // The lock makes concurrent first callers load the texture once. Later calls return the cached
  // state without touching GL.
  std::lock_guard<std::mutex> lock(lazyLock_);
  if (roadTextureState_ != nullptr) return roadTextureState_;
  krvcore::renderer::GLScopedContextFromPool scope;
  const auto& names = RoadTextureLevelNames();
  const krvcore::vector::MipmappedTexture texture = krvcore::vector::LoadMipmappedAlphaTexture(
      *finder_, "Road Texture", std::vector<std::string>(names.begin(), names.end()), "png",
      GL_LINEAR_MIPMAP_LINEAR);
  // A failed load returns null and leaves the member empty, so the next call tries the load again.
  if (texture.name == 0) return nullptr;
  roadTextureState_ = KRVNamedResource(MakeReffed<TextureState>(texture.name, texture.width, texture.height,
                                                     /*owns_texture=*/true),
                            "KRVVectorMapResourceCache Road Texture State");
  return roadTextureState_;
}

KRVVectorMapSharedResources::TextureStateRef KRVVectorMapSharedResources::routeTexture(
    const char* image, const char* name, TextureStateRef* slot) {
  std::lock_guard<std::mutex> lock(lazyLock_);
  if (*slot != nullptr) return *slot;
  krvcore::renderer::GLScopedContextFromPool scope;
  krvcore::base::reffed_ptr<krvcore::renderer::ImageData> data = krvcore::renderer::LoadPNGTexture(
      image, krvcore::renderer::ios::kFormatConversionNone, *finder_);
  // The loader has reported a missing image; there is nothing to wrap.
  if (data == nullptr) return nullptr;
  *slot = KRVNamedResource(MakeReffed<TextureState>(data, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE), name);
  return *slot;
}

KRVVectorMapSharedResources::TextureStateRef KRVVectorMapSharedResources::routeTextureState() {
  // Writes into routeTextureState_; the dim variant below writes into its own slot, so the two
  // states stay distinct.
  return routeTexture("polyline_colors_texture", "routesTextureState", &routeTextureState_);
}

KRVVectorMapSharedResources::TextureStateRef KRVVectorMapSharedResources::routeDimTextureState() {
  return routeTexture("polyline_colors_texture_dim", "routesDimTextureState",
                      &routeDimTextureState_);
}

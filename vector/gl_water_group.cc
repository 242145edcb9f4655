/*
 * Builds the renderer entities for one shader type of the water in a vector tile. The constructor
 * checks the type and the resources, then runs CreateEntities for each matching shader.
 * CreateEntities gathers vertex data (the shared tile quad, or one buffer per triangle list), asks
 * CreateTextureImages for up to three gradient textures and CreateShaderState for a water shader
 * state. Only when all three succeed does it make one entity per vertex buffer, and those entities
 * share the same states. Texture images are either the tile's data as given, or blurred
 * rasterisations of the polygons (type 5), or images made from a decoded coverage image (type 6).
 * Any failure returns early and leaves that shader without entities.
 */
#include "vector/gl_water_group.h"

#include <cmath>

#include "model/model_constants.h"
#include "platform/gl/gles.h"
#include "platform/graphics/image_codec.h"
#include "renderer/image_data_cf.h"
#include "renderer/texture_state_pooled.h"
#include "tiles/style_table.h"
#include "vector/geometry_utilities.h"
#include "vector/gl_water_multi_raster_shader.h"
#include "vector/gl_water_shader.h"
#include "vector/vector_map_entity.h"
#include "vector/vector_map_resources.h"
#include "vector/water_gradient_images.h"

namespace krvcore::vector {

namespace {

// This is the number of texture units the water shaders use. More data entries than this make
// CreateTextureImages fail, so a shader with four images draws nothing.
constexpr size_t kMaxWaterDatas = 3;
// An ARGB colour compares below this value exactly when its alpha is under 0xFF, which is how
// CreateShaderState detects translucent colours.
constexpr uint32_t kOpaque = 0xFF000000;

// This is the side of the tile in model units: the world width halved once per zoom level, e.g.
// the world width >> 14 at zoom 14.
float TileWidth(const KRVTileCoords& tile) {
  return static_cast<float>(KRVx_kModel_WorldWidth >> tile.zoom());
}

// Both sides must be positive and at most kMaxWaterImageSide. A 5000 × 2 image is rejected here
// even though its pixel count is small.
bool SidesFit(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxWaterImageSide && height <= kMaxWaterImageSide;
}

base::reffed_ptr<renderer::ImageData> TextureImage(const std::shared_ptr<platform::Image>& image) {
  return renderer::ios::CGImageImageData::CreateFromCGImage(image,
                                                            renderer::ios::kFormatConversionNone);
}

}  // namespace

GLWaterGroup::GLWaterGroup(const KRVTileCoords& tile, int32_t shaderType,
                           const std::vector<ShaderRef>& shaders, float uiScale,
                           const ZOrdering& ordering, const KRVStyleTable& styleTable,
                           std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass)
    : GLStatefulEntityListGroup(std::move(resources), pass), shader_type_(shaderType) {
  // Types 0 and 3, and anything outside 1 to 6, leave the group empty. The group still exists and
  // reports its type.
  if (shaderType == 0 || shaderType == 3 || shaderType < 0 || shaderType > 6) return;
  if (!tile_resources() || !tile_resources()->resources() || !tile_resources()->sharedResources()) {
    return;
  }
  // Only shaders of this group's type make entities, and null entries are skipped.
  for (const ShaderRef& shader : shaders) {
    if (shader && shader->shaderType() == shaderType) {
      CreateEntities(tile, *shader, uiScale, ordering, styleTable);
    }
  }
}

std::vector<std::shared_ptr<platform::Image>> GLWaterGroup::CreatePolygonGradientImages(
    const KRVTileCoords& tile, const KRVShader& shader) {
  const int32_t radius = shader.blurRadius();
  if (radius < 0 || radius > kMaxWaterBlurRadius) return {};
  // The mask is rasterised with a margin equal to the blur radius, and the wide blur uses the same
  // margin.
  const int margin = static_cast<int>(std::ceil(static_cast<float>(radius)));
  const auto mask =
      RasterizeWaterMask(shader.triangleLists(), tile.southwestCorner(), TileWidth(tile), margin);
  if (!mask) return {};
  auto wide = CreateBlurredImage(*mask, 256, margin);
  // The narrow blur uses an eighth of the margin, e.g. radius 32 gives 32 and 4, and radius 0
  // gives 0 for both. Wide comes before narrow, matching texture units 0 and 1 of the polygon
  // shader.
  auto narrow = CreateBlurredImage(*mask, 256, margin >> 3);
  if (!wide || !narrow) return {};
  return {wide, narrow};
}

std::vector<std::shared_ptr<platform::Image>> GLWaterGroup::CreateCoverageGradientImages(
    const KRVShader& shader, float uiScale) {
  const int32_t radius = shader.blurRadius();
  // Exactly one data entry, the coverage image, is required; zero or two entries make no textures.
  if (shader.numberOfDatas() != 1 || radius < 0 || radius > kMaxWaterBlurRadius) return {};
  // The negated comparison also rejects NaN, because every comparison with NaN is false.
  if (!(uiScale > 0) || !std::isfinite(uiScale)) return {};
  const auto image = platform::DecodeImage(*shader.shaderDataAtIndex(0), nullptr,
                                           static_cast<size_t>(kMaxWaterImageSide) *
                                               static_cast<size_t>(kMaxWaterImageSide));
  if (!image || !SidesFit(image->pixelWidth(), image->pixelHeight())) return {};
  // The coverage texture keeps the image's centre at full resolution. At uiScale 2, a 512-pixel
  // square is cropped from the middle of a 600-pixel image.
  const float cropSide = 256.0f * uiScale;
  if (!(cropSide <= static_cast<float>(kMaxWaterImageSide))) return {};
  auto coverage = CreateCenterCroppedImage(*image, cropSide);
  const float inverse = 1 / uiScale;
  // The blur source is the image shrunk by uiScale, e.g. 600 × 0.5 = 300. Truncation can make a
  // side 0, and SidesFit rejects that.
  const int copyWidth = static_cast<int>(static_cast<float>(image->pixelWidth()) * inverse);
  const int copyHeight = static_cast<int>(static_cast<float>(image->pixelHeight()) * inverse);
  if (!coverage || !SidesFit(copyWidth, copyHeight)) return {};
  const auto copy = CreateScaledGrayImage(*image, copyWidth, copyHeight);
  if (!copy) return {};
  // Both blurs are 256 pixels, the narrow one using an eighth of the radius. They follow the
  // coverage image, so they land on texture units 1 and 2.
  auto wide = CreateBlurredImage(*copy, 256, radius);
  auto narrow = CreateBlurredImage(*copy, 256, radius * 0.125);
  if (!wide || !narrow) return {};
  return {coverage, wide, narrow};
}

bool GLWaterGroup::CreateTextureImages(const KRVTileCoords& tile, const KRVShader& shader,
                                       float uiScale,
                                       std::vector<base::reffed_ptr<renderer::ImageData>>* images) {
  if (shader.numberOfDatas() > kMaxWaterDatas) return false;
  std::vector<std::shared_ptr<platform::Image>> made;
  switch (shader.shaderType()) {
    case 6:
      made = CreateCoverageGradientImages(shader, uiScale);
      break;
    case 5:
      // Polygon gradients are made here, so a type 5 shader that carries any tile data cannot be
      // drawn.
      if (shader.numberOfDatas() != 0) return false;
      made = CreatePolygonGradientImages(tile, shader);
      break;
    default:
      // Ready-made images are decoded in order, one texture unit each. A shader with no data gets
      // no textures but still succeeds.
      for (size_t i = 0; i < shader.numberOfDatas(); ++i) {
        // For type 2, the first image feeds the coverage sampler and is converted to luminance;
        // the other images keep their format.
        const auto conversion = shader.shaderType() == 2 && i == 0
                                    ? renderer::ios::kFormatConversionLuminance
                                    : renderer::ios::kFormatConversionNone;
        auto image = renderer::ios::CFDataImageData::CreateFromCFData(*shader.shaderDataAtIndex(i),
                                                                      conversion);
        if (!image || !SidesFit(image->GetWidth(), image->GetHeight())) return false;
        images->push_back(std::move(image));
      }
      return true;
  }
  // An empty result stands for every failure inside the two generators.
  if (made.empty()) return false;
  for (const auto& image : made) {
    auto data = TextureImage(image);
    if (!data) return false;
    images->push_back(std::move(data));
  }
  return true;
}

base::reffed_ptr<renderer::ShaderState> GLWaterGroup::CreateShaderState(
    const KRVTileCoords& tile, const KRVShader& shader, const KRVStyleTable& styleTable,
    bool* needsBlend) {
  const std::shared_ptr<KRVModelStyle> style =
      styleTable.styleForStylingID(shader.stylingID(), tile.zoom());
  // A drawable style needs fill colours whose first entry is non-zero, and a non-zero blur colour
  // that the style marks as present.
  if (!style || !style->hasFillColors() || style->fillColors().front() == 0 ||
      style->blurColor() == 0 || !style->hasBlurColor()) {
    return {};
  }
  const uint32_t fill = style->fillColors().front(), blur = style->blurColor();
  switch (shader.shaderType()) {
    // The polygon shader writes opaque pixels, so this water blends only when the fill or blur
    // colour has alpha below 0xFF, e.g. a fill of 0x800000FF.
    case 1:
    case 5:
      *needsBlend = fill < kOpaque || blur < kOpaque;
      return base::MakeReffed<GLWaterPolygonMultiRasterShaderState>(fill, blur, tile.zoom());
    // Quad water takes its alpha from the coverage texture, so it always blends.
    case 2:
    case 6:
      *needsBlend = true;
      return base::MakeReffed<GLWaterMultiRasterShaderState>(fill, blur, tile.zoom());
    // The full-coverage state receives only the fill colour.
    case 4:
      *needsBlend = false;
      return base::MakeReffed<GLWaterBlurFullCoverageShaderState>(fill);
    // Any other type makes no state, and so no entity.
    default:
      return {};
  }
}

void GLWaterGroup::CreateEntities(const KRVTileCoords& tile, const KRVShader& shader,
                                  float uiScale, const ZOrdering& ordering,
                                  const KRVStyleTable& styleTable) {
  const auto& resources = tile_resources();
  std::vector<base::reffed_ptr<renderer::VertexData>> vertexDatas;
  const int32_t type = shader.shaderType();
  // Types 2, 4 and 6 cover the whole tile with the shared quad. The other types draw their own
  // triangle lists, and lists that yield no vertex data are dropped.
  if (type == 2 || type == 4 || type == 6) {
    vertexDatas.push_back(resources->resources()->quad2DPositionOnlyVertexData());
  } else {
    for (const model::TriangleList2D& list : shader.triangleLists()) {
      auto data = Create2DVertexDataFromTriangles(list, tile.southwestCorner(), TileWidth(tile), "");
      if (data) vertexDatas.push_back(std::move(data));
    }
  }
  // This is checked before textures are built, so a shader with no geometry never decodes images.
  if (vertexDatas.empty()) return;

  std::vector<base::reffed_ptr<renderer::ImageData>> images;
  if (!CreateTextureImages(tile, shader, uiScale, &images)) return;
  bool needsBlend = false;
  auto shaderState = CreateShaderState(tile, shader, styleTable, &needsBlend);
  if (!shaderState) return;

  const auto& shared = resources->sharedResources();
  // The pool lives as long as the shared resources that own it.
  const std::shared_ptr<KRVTexturePool> pool(shared, shared->texturePool());
  std::vector<base::reffed_ptr<renderer::EntityState>> textures;
  bool hasAlpha = false;
  // Image i goes to texture unit i, matching the shaders' sampler order. An image with alpha turns
  // on blending even when the colours are opaque.
  for (size_t i = 0; i < images.size(); ++i) {
    hasAlpha = hasAlpha || images[i]->HasAlpha();
    textures.push_back(base::MakeReffed<PooledTextureState>(
        pool, images[i], static_cast<renderer::TextureState::TextureUnit>(i), false, GL_LINEAR,
        GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE));
  }
  ZOrdering entityOrdering = ordering;
  // Every water entity is placed in sublayer 0, whatever sublayer the caller's ordering had.
  entityOrdering.sublayer = 0;
  // Each vertex buffer gets its own entity. All of them share the same shader state, textures and
  // blend state.
  for (const auto& data : vertexDatas) {
    auto entity = base::MakeReffed<KRVVectorMapEntity>(entityOrdering);
    entity->SetVertexData(data, pass_);
    entity->SetState(shaderState, pass_);
    for (const auto& texture : textures) entity->SetState(texture, pass_);
    if (needsBlend || hasAlpha) entity->SetState(shared->basicBlend(), pass_);
    entities_.push_back(entity);
  }
}

}  // namespace krvcore::vector

/*
 * Turns line features into textured triangle bands. Each stroke's cross-section and dash pattern
 * are painted once into a small texture, and every polyline is extruded into a strip that maps
 * that texture across the line (s) and along it (t). CreateLineGroups merges consecutive features
 * with equal polylines into a Group, buckets the groups by their style identifier, and builds one
 * GLLineGroup per bucket in first-seen order. The constructor sizes the texture from the first
 * group and fetches or draws it in the map's cache. It then extrudes every group, flushing an
 * entity whenever 16-bit indices would run out. SetTransform, AddEntitiesToRenderer and
 * SetFadeState then adjust the texture matrix and shader states of those entities.
 */
#include "vector/gl_line_group.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "base/image/scoped_bitmap_context.h"
#include "base/internal_report.h"
#include "model/matrix3f.h"
#include "model/model_constants.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"
#include "renderer/image_data_cf.h"
#include "renderer/interleaved_vertex_data.h"
#include "tiles/style_table.h"
#include "vector/vector_map_entity.h"
#include "vector/vector_map_resources.h"

namespace krvcore::vector {

namespace {

// The count of vertices a uint16_t index can address (0 to 65,535); it bounds both one line's
// vertex budget and each entity's buffer.
constexpr size_t kMaxIndexedVertices = 65536;

// Geometry equality by value: the lists need the same length, and at each index the pointers must
// be identical (which also covers both null) or both non-null with equal polylines.
bool SameLines(const KRVPolylineList& a, const KRVPolylineList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && (!a[i] || !b[i] || !(*a[i] == *b[i]))) return false;
  }
  return true;
}

// The GL texture size limit, capped at kMaxDashTextureHeight; a reported limit of 0 or less falls
// back to the cap alone. The constructor uses this bound for both texture height and width.
int MaxTextureSide() {
  const int32_t gl = renderer::GLState::GetMaxTextureSize();
  return gl > 0 ? std::min(gl, GLLineGroup::kMaxDashTextureHeight)
                : GLLineGroup::kMaxDashTextureHeight;
}

}  // namespace

// A missing style or a stroke index past the end leaves the defaults: colour 0, width 0, no
// dashes. Dashes are kept only when every length is positive, since a zero or negative length
// would keep the drawing loop from ever reaching a period.
GLLineGroup::LineStyle::LineStyle(float shiftDp, const KRVModelStyle* style, size_t strokeIndex)
    : shift(shiftDp) {
  if (!style || strokeIndex >= style->strokes().size()) return;
  const model::Stroke& stroke = style->strokes()[strokeIndex];
  color = stroke.color_;
  widthEighths = stroke.width_eighths_;
  if (std::all_of(stroke.dashes_.begin(), stroke.dashes_.end(), [](int16_t d) { return d > 0; })) {
    dashes = stroke.dashes_;
  }
  endCaps = stroke.end_caps_;
  width = stroke.width_;
  offset = stroke.orthogonal_offset_eighths_;
}

// Only shift, width, colour and dashes enter the key, with floats at two decimals, so styles
// differing only in other fields or beyond the second decimal share one texture. Example: shift 0,
// width 4, colour 0xFFFFFFFF, dashes {32, 16} give "S0.00W4.00C4294967295D[32, 16]".
std::string GLLineGroup::LineStyle::Identifier() const {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "S%.2fW%.2fC%u", static_cast<double>(shift),
                static_cast<double>(width), color);
  std::string identifier = buffer;
  if (!dashes.empty()) {
    identifier += "D[";
    for (size_t i = 0; i < dashes.size(); ++i) {
      if (i > 0) identifier += ", ";
      identifier += std::to_string(dashes[i]);
    }
    identifier += "]";
  }
  return identifier;
}

// Example: {32, 16} gives 48. {10, 20, 30} sums to 60, but with an odd count on and off swap after
// one pass, so the pattern repeats only after 120.
int64_t GLLineGroup::LineStyle::Period() const {
  if (dashes.empty()) return 1;
  int64_t sum = 0;
  for (int16_t d : dashes) sum += d;
  return dashes.size() % 2 == 1 ? 2 * sum : sum;
}

// The group keeps the first feature's polylines; CreateLineGroups adds later features only after
// SameLines has matched theirs.
GLLineGroup::Group::Group(const KRVLine& first, int32_t tileZoom, const KRVStyleTable& styleTable)
    : lines(first.lines()), zoom(tileZoom) {
  AddLine(first, styleTable);
}

// Styles are looked up at the group's zoom. A style with no strokes, or no style at all, adds
// nothing, and strokes past index 1 are ignored.
void GLLineGroup::Group::AddLine(const KRVLine& line, const KRVStyleTable& styleTable) {
  const std::shared_ptr<KRVModelStyle> style = styleTable.styleForStylingID(line.stylingID(), zoom);
  const size_t strokes = style ? style->strokes().size() : 0;
  if (strokes == 1) {
    fillStyles.push_back(base::MakeReffed<LineStyle>(line.shift(), style.get(), 0));
  } else if (strokes >= 2) {
    outlineStyles.push_back(base::MakeReffed<LineStyle>(line.shift(), style.get(), 0));
    fillStyles.push_back(base::MakeReffed<LineStyle>(line.shift(), style.get(), 1));
  }
}

// Each style reaches half its width plus its absolute shift from the centre line, and the widest
// reach doubled is the band's width. Example: an unshifted 4 dp fill reaches 2 and a 6 dp outline
// shifted by 1 reaches 4, giving 8.
float GLLineGroup::Group::GetWidth() const {
  float widest = 0;
  for (const auto* styles : {&outlineStyles, &fillStyles}) {
    for (const auto& style : *styles) {
      widest = std::max(widest, style->width * 0.5f + std::fabs(style->shift));
    }
  }
  return 2 * widest;
}

int64_t GLLineGroup::Group::CountDashTextureLength() const {
  std::vector<int64_t> periods;
  for (const auto* styles : {&outlineStyles, &fillStyles}) {
    for (const auto& style : *styles) periods.push_back(style->Period());
  }
  // Solid styles contribute a period of 1, which leaves the multiple unchanged, so a group without
  // dashes returns 1.
  if (periods.empty()) return 1;
  // In 64 bits, and stopped once past any texture's reach, so that no style list overflows.
  int64_t multiple = periods.front();
  for (size_t i = 1; i < periods.size() && multiple <= kMaxDashPeriod; ++i) {
    const int64_t p = periods[i];
    const int64_t divisor = multiple > 0 && p > 0 ? std::gcd(multiple, p) : 1;
    // Dividing before multiplying keeps the intermediate value small. Example: periods 4 and 6
    // have gcd 2, so 4 / 2 x 6 = 12.
    multiple = multiple / divisor * p;
  }
  // Any multiple past kMaxDashPeriod is reported as kMaxDashPeriod + 1, which the constructor then
  // finds too tall for a texture.
  return std::min(multiple, kMaxDashPeriod + 1);
}

GLLineGroup::TextureKey::TextureKey(const Group& group, float ratio, int exponent)
    : outlineStyles(group.outlineStyles),
      fillStyles(group.fillStyles),
      widthRatio(ratio),
      heightExponent(exponent) {}

std::string GLLineGroup::TextureKey::Identifier() const {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "N%dW%.2f", heightExponent, static_cast<double>(widthRatio));
  std::string identifier = buffer;
  identifier += "O";
  for (const auto& style : outlineStyles) identifier += style->Identifier();
  identifier += "F";
  // The O and F markers separate the two lists, so a style used as an outline never matches the
  // same style used as a fill.
  for (const auto& style : fillStyles) identifier += style->Identifier();
  return identifier;
}

std::vector<base::reffed_ptr<GLLineGroup>> GLLineGroup::CreateLineGroups(
    const KRVTileCoords& tile, const std::vector<std::shared_ptr<const KRVLine>>& lines,
    const KRVStyleTable& styleTable, const std::shared_ptr<KRVGLTileResources>& resources,
    renderer::PassID pass, float uiScale) {
  std::vector<base::reffed_ptr<Group>> groups;
  // Null features are skipped. Only adjacent features merge, so equal geometry separated by
  // another feature forms two groups, which may still land in one line group through their styles.
  for (const auto& line : lines) {
    if (!line) continue;
    if (!groups.empty() && SameLines(groups.back()->lines, line->lines())) {
      groups.back()->AddLine(*line, styleTable);
    } else {
      groups.push_back(base::MakeReffed<Group>(*line, tile.zoom(), styleTable));
    }
  }
  std::vector<std::string> order;
  std::map<std::string, std::vector<base::reffed_ptr<Group>>> byIdentifier;
  for (const auto& group : groups) {
    // The one-argument key has ratio 0 and exponent 0, so this key compares styles alone: groups
    // whose styles match share one line group and one texture.
    const std::string identifier = TextureKey(*group).Identifier();
    auto& list = byIdentifier[identifier];
    // The map sorts by identifier; order records first appearance so that line groups come out in
    // the order of their first feature.
    if (list.empty()) order.push_back(identifier);
    list.push_back(group);
  }
  std::vector<base::reffed_ptr<GLLineGroup>> result;
  for (const std::string& identifier : order) {
    result.push_back(
        base::MakeReffed<GLLineGroup>(tile, byIdentifier[identifier], resources, pass, uiScale));
  }
  return result;
}

GLLineGroup::GLLineGroup(const KRVTileCoords& tile,
                         const std::vector<base::reffed_ptr<Group>>& groups,
                         std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass,
                         float uiScale)
    : GLStatefulEntityListGroup(std::move(resources), pass), tile_zoom_(tile.zoom()) {
  // Everything below is derived from the first group, since all groups in the list share its style
  // identifier. Without groups or resources the line group stays empty, with no texture and no
  // entities.
  if (groups.empty() || !tile_resources() || !tile_resources()->resources()) return;
  const Group& first = *groups.front();
  const int maxSide = MaxTextureSide();

  period_ = first.CountDashTextureLength();
  dashed_ = period_ > 1;
  // Texture rows: a dashed period in dash units becomes period / kUnitsPerDp dp, at two rows each.
  // Example: {32, 16} gives 48 / 16 x 2 = 6 rows, rounded up to 8 (exponent 3); periods 4 and 6
  // give 12 / 16 = 0 rows, so one row.
  int64_t rows = dashed_ ? (period_ / kUnitsPerDp) * 2 : period_;
  height_exponent_ = 0;
  while ((int64_t{1} << height_exponent_) < rows && height_exponent_ < 62) ++height_exponent_;
  if ((int64_t{1} << height_exponent_) > maxSide) {
    // Dashes that repeat only after more rows than a texture may have are drawn solid.
    dashed_ = false;
    period_ = 1;
    rows = 1;
    height_exponent_ = 0;
  }

  // The band width in points plus two, and the negated test also rejects NaN. Example: 8 dp at
  // uiScale 2 gives 18.
  const float contentWidth = std::ceil(first.GetWidth() * uiScale) + 2;
  if (!(contentWidth <= static_cast<float>(maxSide))) {
    KRV_REPORT_ERROR_INTERNAL("line group %.0f points wide skipped", static_cast<double>(contentWidth));
    return;
  }
  // The smallest power of two from 8 up that holds the content: 18 gives 32 and a ratio of 32 /
  // 18.
  texture_width_ = 8;
  while (texture_width_ < static_cast<int>(contentWidth)) texture_width_ *= 2;
  width_ratio_ = static_cast<float>(texture_width_) / contentWidth;

  KRVVectorMapResources& mapResources = *tile_resources()->resources();
  const std::string identifier = TextureKey(first, width_ratio_, height_exponent_).Identifier();
  {
    // Lookup, drawing and insertion all happen under one lock, so no other holder of the lock
    // reads or adds to the cache in between.
    std::lock_guard<std::mutex> lock(mapResources.textureCacheLock());
    TextureCache* cache = mapResources.textureCache();
    texture_state_ = cache ? cache->TextureForKey(identifier) : nullptr;
    if (!texture_state_) {
      // A missing texture is drawn at 1 << height_exponent_ rows. If drawing fails, the line group
      // keeps no texture and no entities.
      auto image = GenerateTexture(first, 1 << height_exponent_);
      if (!image) return;
      // Filtering is linear. s, across the line, clamps at the band's edges, while t, along the
      // line, repeats so the dash pattern tiles.
      auto texture = base::MakeReffed<renderer::TextureState>(
          image, renderer::TextureState::kTextureUnit0, false, GL_LINEAR, GL_LINEAR,
          GL_CLAMP_TO_EDGE, GL_REPEAT);
      texture->set_name(identifier);
      // The texture the cache hands back is kept. Without a cache, the new texture serves this
      // line group alone.
      texture_state_ = cache ? cache->AddTextureForKey(texture, identifier) : texture;
    }
  }

  const model::Rectangle2D bounds = tile.bound2D();
  const float tileWidth = static_cast<float>(
      static_cast<int64_t>(bounds.high().x) - static_cast<int64_t>(bounds.low().x));
  // The band's half-width in model units, at 256 points across the tile: contentWidth points x
  // tileWidth / 256, halved.
  const float halfWidth = contentWidth * tileWidth / 256.0f * 0.5f;
  std::vector<TexturedVertex> vertices;
  std::vector<uint16_t> indices;
  // All groups fill the same buffers, and the final flush emits whatever remains after the last
  // split.
  for (const auto& group : groups) AddExtrudedLines(tile, *group, halfWidth, &vertices, &indices);
  FlushEntity(&vertices, &indices);
}

void GLLineGroup::AddExtrudedLines(const KRVTileCoords& tile, const Group& group, float halfWidth,
                                   std::vector<TexturedVertex>* vertices,
                                   std::vector<uint16_t>* indices) {
  const model::Point2D origin = tile.southwestCorner();
  const float tileSize = static_cast<float>(KRVx_kModel_WorldWidth >> tile.zoom());
  // For dashes, 2048 / period is the repeat factor passed to extrusion: {32, 16} gives 2048 / 48,
  // about 42.7. Solid lines keep 1.
  const float repeat = dashed_ ? 2048.0f / static_cast<float>(period_) : 1.0f;
  const uint32_t flags = dashed_ ? kTexturedPolylineRepeated : kTexturedPolylineJoints;
  for (const auto& polyline : group.lines) {
    // A polyline needs two points to have a segment.
    if (!polyline || polyline->numberOfVertices() < 2) continue;
    const std::vector<model::Point2D>& points = polyline->vertices();
    // Dashed lines reserve four vertices per segment; solid ones take the bound the extrusion
    // reports for their point count and flags.
    const size_t budget = dashed_ ? 4 * (points.size() - 1)
                                  : MaxVerticesAndIndicesFor1DTexturedPolyline(points.size(), flags).first;
    // A line that alone passes the limit could not fit in any entity, so it is reported and left
    // out.
    if (budget > kMaxIndexedVertices) {
      KRV_REPORT_ERROR_INTERNAL("line of %zu points exceeds 16-bit indices; not drawn",
                                points.size());
      continue;
    }
    // 16-bit indices reach 65,536 vertices: a line that would pass them starts a new entity.
    if (vertices->size() + budget > kMaxIndexedVertices) FlushEntity(vertices, indices);
    ExtrudeTexturedPolyline(points.begin(), points.end(), halfWidth, origin, tileSize, repeat,
                            flags, vertices, indices);
  }
}

void GLLineGroup::FlushEntity(std::vector<TexturedVertex>* vertices,
                              std::vector<uint16_t>* indices) {
  // Empty buffers emit nothing, which covers a final flush right after a split. Clearing
  // afterwards lets indices restart at zero for the next entity.
  if (vertices->empty() || indices->empty()) return;
  auto entity = base::MakeReffed<KRVVectorMapEntity>(ZOrdering{tile_zoom_, 0, 0, 0, 0});
  using IVD = renderer::InterleavedVertexData;
  entity->SetVertexData(base::MakeReffed<IVD>(*vertices, *indices,
                                              IVD::kVertexPosition2D | IVD::kVertexTexCoord2D,
                                              GL_TRIANGLES, ""),
                        pass_);
  entity->SetState(texture_state_, pass_);
  entities_.push_back(entity);
  vertices->clear();
  indices->clear();
}

std::shared_ptr<platform::Image> GLLineGroup::DrawTextureImage(const Group& group,
                                                               int height) const {
  // The bitmap is texture_width_ wide, so its x runs along s, across the band. A context that
  // fails to open yields null.
  utils::ScopedRGBBitmapContext context(texture_width_, height);
  if (!context) return nullptr;
  context->setAntialias(true);
  context->setLineWidth(1.0);
  // The bitmap's rows already run down from the top, the order the texture's t follows.
  const double centreX = texture_width_ * 0.5;
  // Outlines are drawn before fills, so fills paint over them where they overlap.
  DrawDashIntoBitmap(group.outlineStyles, context.get(), centreX);
  DrawDashIntoBitmap(group.fillStyles, context.get(), centreX);
  return context.CreateCGImage();
}

base::reffed_ptr<renderer::ImageData> GLLineGroup::GenerateTexture(const Group& group,
                                                                   int height) const {
  const auto image = DrawTextureImage(group, height);
  if (!image) return {};
  return renderer::ios::CGImageImageData::CreateFromCGImage(image,
                                                            renderer::ios::kFormatConversionRGB565);
}

void GLLineGroup::DrawDashIntoBitmap(const std::vector<base::reffed_ptr<LineStyle>>& styles,
                                     platform::BitmapContext* context, double centreX) const {
  const double h = context->height();
  const double scale = width_ratio_;
  const auto period = static_cast<double>(period_);
  for (const auto& style : styles) {
    const double x = style->shift * scale + centreX;
    const double half = style->width * scale * 0.5;
    // The colour is packed as ARGB: alpha in the top byte, then red, green and blue, so 0xFF0000FF
    // is opaque blue.
    const platform::Color color{((style->color >> 16) & 0xFF) / 255.0,
                                ((style->color >> 8) & 0xFF) / 255.0, (style->color & 0xFF) / 255.0,
                                ((style->color >> 24) & 0xFF) / 255.0};
    context->setStrokeColor(color);
    context->setFillColor(color);
    // This covers solid styles, and every style once the constructor has fallen back to solid.
    if (style->dashes.empty() || !dashed_) {
      // With period 1 the texture is one row high, so a 1-wide stroke at y 0.5 covers it. In a
      // taller dashed texture, a solid style fills every row.
      if (period_ == 1) {
        context->moveTo(x - half, 0.5);
        context->lineTo(x + half, 0.5);
        context->strokePath();
      } else {
        context->fillRect({x - half, 0, 2 * half, h});
      }
      continue;
    }
    double y = 0;
    bool on = true;
    // total counts dash units drawn. A style whose period divides the group's, such as 4 within
    // 12, repeats three times to fill it.
    int64_t total = 0;
    // An odd count runs twice so that the second pass starts off, matching Period's doubling.
    const int runs = style->dashes.size() % 2 == 1 ? 2 : 1;
    // Every length is positive, so each run advances and the loop ends once a period is drawn.
    while (total < period_) {
      for (int run = 0; run < runs; ++run) {
        for (int16_t d : style->dashes) {
          // Each dash unit covers h / period rows: for {32, 16} in 8 rows, 32 units give 5.33 rows
          // on and 16 give 2.67 off.
          const double length = d * h / period;
          if (on) context->fillRect({x - half, y, 2 * half, length});
          on = !on;
          y += length;
          total += d;
        }
      }
    }
  }
}

void GLLineGroup::SetTransform(const math::Matrix4f& transform,
                               const base::reffed_ptr<Camera>& camera) {
  GLStatefulEntityListGroup::SetTransform(transform, camera);
  if (!camera || !texture_state_) return;
  // d is how many zoom levels the camera sits past the tile's zoom.
  const float d = camera->GetCameraPosition().zoom() - static_cast<float>(tile_zoom_);
  // Dashes scale in half-zoom steps, never below 1: d 0.3 rounds to n 1 and d 1 to n 2, while a
  // negative d gives n 0.
  const long n = std::max(std::lround(2 * d), 0L);
  math::Matrix3f matrix;
  // Dashed with n 0 keeps the default matrix. Otherwise dashed lines scale s and t together by n +
  // 1, and solid lines scale only s, by d + 1, so d 0.5 gives 1.5.
  if (!(dashed_ && n == 0)) {
    const float sx = dashed_ ? static_cast<float>(n + 1) : d + 1;
    const float sy = dashed_ ? static_cast<float>(n + 1) : 1;
    matrix.at(0, 0) = sx;
    matrix.at(1, 1) = sy;
    // An offset of 0.5 - 0.5 x scale keeps coordinate 0.5 fixed, so scaling happens about the
    // band's centre: with scale 2, 0.5 maps to 2 x 0.5 - 0.5 = 0.5.
    matrix.at(0, 2) = 0.5f - 0.5f * sx;
    matrix.at(1, 2) = 0.5f - 0.5f * sy;
  }
  // The texture state may be shared with other tiles through the cache, so this matrix applies
  // wherever that state is used.
  texture_state_->SetTextureMatrix(matrix);
}

void GLLineGroup::AddEntitiesToRenderer(renderer::EntityRenderer* renderer,
                                        renderer::Behavior* behavior, bool animate) {
  // Blend and shader states are set once, on the first call; later calls only add the entities.
  if (!states_applied_ && tile_resources()) {
    const auto& shared = tile_resources()->sharedResources();
    const auto& resources = tile_resources()->resources();
    for (auto& entity : entities_) {
      if (shared) entity->SetState(shared->premultipliedAlphaBlend(), pass_);
      if (resources) entity->SetState(resources->premultipliedTextureShader(), pass_);
    }
    states_applied_ = true;
  }
  GLStatefulEntityListGroup::AddEntitiesToRenderer(renderer, behavior, animate);
}

void GLLineGroup::SetFadeState(FadeState state) {
  // Picks the premultiplied shader for the fade state. Without map resources, the shader state is
  // cleared from every entity instead.
  const auto& resources = tile_resources() ? tile_resources()->resources() : nullptr;
  base::reffed_ptr<renderer::EntityState> shader;
  if (resources) {
    switch (state) {
      case kFadeNone:
        shader = resources->premultipliedTextureShader();
        break;
      case kFadeIn:
        shader = resources->premultipliedFadeInTextureShader();
        break;
      case kFadeOut:
        shader = resources->premultipliedFadeOutTextureShader();
        break;
    }
  }
  for (auto& entity : entities_) {
    if (shader) {
      entity->SetState(shader, pass_);
    } else {
      entity->ClearState(renderer::kEntityStateShader, pass_);
    }
  }
}

}  // namespace krvcore::vector

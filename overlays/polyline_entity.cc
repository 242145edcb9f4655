/*
 * Builds the renderer entity for one run of a styled line. CreatePolylineEntity picks the vertex
 * builder by draw mode. Route, dimmed and tinted lines extrude one strip whose pieces each sample
 * their style's cell of the route texture. Solid lines extrude the whole run in one cell and take
 * their colour from an antialias shader, while stamped lines go through the breadcrumb builder.
 * The mode's texture, shader and blend states then come from the behaviour's common entity state,
 * and any that are null are skipped. Any other mode, an empty run or a run that yields no vertices
 * gives null.
 */
#include "overlays/polyline_entity.h"

#include <cmath>

#include "base/color_utils.h"
#include "overlays/markup_behavior.h"
#include "overlays/markup_instance.h"
#include "platform/gl/gles.h"
#include "renderer/builtin_shader_states.h"
#include "vector/gl_antialias_shader.h"
#include "vector/textured_polyline_extrusion.h"

namespace krvcore::vector::KRVx_internal {

namespace {

// The colour cell solid lines extrude with; their colour comes from the shader.
constexpr int32_t kSolidLineCell = 6;

// A missing colour becomes all zeros, so the shader still gets a value.
math::Vector4f VectorColor(const KRVColorRef& color) {
  if (!color) return {0, 0, 0, 0};
  const auto c = utils::krvutils::VectorColorForUIColor(*color);
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace

// Cells are 0.04 wide and sampled at their centres: cell 0 gives 0.02, cell 6 gives 0.26 and cell
// 24 gives 0.98.
float TextureCoordOffsetForColor(int32_t cell) { return static_cast<float>(cell) * 0.04f + 0.02f; }

// The zoom is ignored; for a half width of 10 the threshold is 7.9^1.95, about 56.
float GetPointSimplificationThreshold(float w, float) { return powf(0.79f * w, 1.95f); }

float GetSpanSimplificationThreshold(float w, float zoom) {
  constexpr float kHigh = 0.65f;
  // The factor starts at 0.65 and falls by 0.6 per unit of logarithmic zoom, capped at 0.65 when
  // that zoom is negative. At 0.5 the factor is 0.35, so a half width of 10 gives 3.5^1.9, about
  // 10.8.
  const float factor = std::min(kHigh, kHigh + (0.05f - kHigh) * GetLogarithmicZoom(zoom));
  return powf(w * factor, 1.9f);
}

base::reffed_ptr<renderer::VertexData> CreateTexturedPolylineVertexData(
    const model::PolylineSpan2D& span, const std::vector<PolylineRunEntry>& run, float extrusion,
    const model::Point2D& origin, bool first, bool last, int32_t cellOverride) {
  std::vector<TexturedVertex> vertices;
  // Wide indices: a long run is cut into 16-bit meshes once it is extruded.
  std::vector<uint32_t> indices;
  if (run.empty() || span.size() < 2) return nullptr;
  // Entry vertices are taken relative to the first entry's vertex, so the first piece always
  // starts at span index 0.
  const int k0 = run.front().vertex;
  const int size = static_cast<int>(span.size());
  for (size_t e = 0; e < run.size(); ++e) {
    // Pieces overlap by one segment. With entries at 10 and 13 and six span points, piece 0 covers
    // indices 0–3 and piece 1 covers 2–5, so both hold the boundary vertex 3.
    int begin = run[e].vertex - k0;
    if (e > 0) --begin;
    const int end = e + 1 < run.size() ? run[e + 1].vertex - k0 + 1 : size;
    // A piece that falls outside the span or is shorter than one segment is skipped rather than
    // extruded.
    if (begin < 0 || end > size || end - begin < 2) continue;
    uint32_t flags = kTexturedPolylineJoints | kTexturedPolylineMitred;
    if (e == 0) {
      if (first) flags |= kTexturedPolylineStartCap;
    } else {
      // Continue the previous strip: its end pair goes and this piece starts one vertex early.
      flags |= kTexturedPolylineContinue;
      if (vertices.size() >= 2) vertices.resize(vertices.size() - 2);
    }
    // Caps go only on the line's real ends: the start of the first run and the end of the last
    // run.
    if (last && e + 1 == run.size()) flags |= kTexturedPolylineEndCap;
    // Vertices from here on belong to this piece, so only they receive its colour cell.
    const size_t before = vertices.size();
    ExtrudeTexturedPolyline(span.begin() + begin, span.begin() + end, extrusion, origin, 1.0f,
                            1.0f, flags, &vertices, &indices);
    // The cell is written into the second texture coordinate, which gives each piece its own
    // style's colour within one strip.
    const int32_t cell = cellOverride >= 0 ? cellOverride : run[e].style->textureStrokeColor();
    const float v = TextureCoordOffsetForColor(cell);
    for (size_t i = before; i < vertices.size(); ++i) vertices[i].texCoord.y = v;
  }
  // If every piece was skipped there is nothing to draw, so no vertex data is returned.
  if (vertices.empty()) return nullptr;
  using IVD = renderer::InterleavedVertexData;
  return MakeSixteenBitVertexData(CutIntoSixteenBitMeshes(vertices, indices, 3),
                                  IVD::kVertexPosition2D | IVD::kVertexTexCoord2D, GL_TRIANGLES,
                                  "PolylineVertexData");
}

base::reffed_ptr<renderer::InterleavedVertexData> CreateBreadcrumbPolylineVertexData(
    const model::PolylineSpan2D& span, float extrusion, const model::Point2D& origin, bool last) {
  // When a later run follows, the point just past this span is appended, so the stamps reach the
  // next run's first vertex without a gap.
  std::vector<model::Point2D> points(span.begin(), span.end());
  if (!last && !points.empty()) points.push_back(*span.end());
  if (points.size() < 2) return nullptr;
  return CreateTexturedPolylineData(points.cbegin(), points.cend(), extrusion, origin, 1.0f, 1.0f,
                                    kTexturedPolylineStamped);
}

base::reffed_ptr<renderer::Entity> CreatePolylineEntity(KRVMarkupBehavior* behavior,
                                                        int32_t drawMode,
                                                        const model::PolylineSpan2D& span,
                                                        const std::vector<PolylineRunEntry>& run,
                                                        float extrusion, float antialiasWidth,
                                                        const model::Point2D& origin, bool first,
                                                        bool last) {
  if (run.empty()) return nullptr;
  // The pass and the shared states come from the behaviour; the run's first style supplies the
  // colour and texture for the whole entity.
  const MarkupCommonEntityState& common = behavior->GetCommonEntityState();
  const renderer::PassID pass = common.pass;
  const KRVPolylineDrawStyle& style = *run.front().style;
  base::reffed_ptr<renderer::VertexData> data;
  switch (drawMode) {
    case kKRVPolylineDrawModeRoute:
    case kKRVPolylineDrawModeDimmedRoute:
    case kKRVPolylineDrawModeTinted:
      data = CreateTexturedPolylineVertexData(span, run, extrusion, origin, first, last);
      break;
    case kKRVPolylineDrawModeSolid: {
      // Every style of the run draws as one: a single entry, one colour cell.
      const std::vector<PolylineRunEntry> single{{run.front().vertex, run.front().style}};
      // Cell 6 fixes the texture offset at 0.26 for the whole run; the visible colour comes from
      // the shader, not from the texture.
      data = CreateTexturedPolylineVertexData(span, single, extrusion, origin, first, last,
                                              kSolidLineCell);
      break;
    }
    case kKRVPolylineDrawModeStamped:
      data = CreateBreadcrumbPolylineVertexData(span, extrusion, origin, last);
      break;
    // Styled lines (mode 5) and unknown modes draw nothing here.
    default:
      return nullptr;
  }
  if (!data) return nullptr;
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(data, pass);
  // States the behaviour has not created are left off instead of being set as null.
  const auto set = [&](const auto& state) {
    if (state) entity->SetState(state, pass);
  };
  switch (drawMode) {
    case kKRVPolylineDrawModeRoute:
      set(common.routeTexture);
      set(common.textureShader);
      set(common.premultipliedAlphaBlend);
      break;
    case kKRVPolylineDrawModeDimmedRoute:
      set(common.routeDimTexture);
      set(common.textureShader);
      set(common.premultipliedAlphaBlend);
      break;
    // Solid lines are antialiased across antialiasWidth pixels in the front style's colour, with
    // basic blending.
    case kKRVPolylineDrawModeSolid:
      set(base::MakeReffed<GLAntialiasShaderState>(VectorColor(style.strokeColor()),
                                                   antialiasWidth));
      set(common.basicBlend);
      break;
    case kKRVPolylineDrawModeStamped:
      set(style.textureState());
      set(common.textureShader);
      set(common.premultipliedAlphaBlend);
      break;
    case kKRVPolylineDrawModeTinted: {
      // Tinted lines sample the route texture through an adjustable shader that is tinted with the
      // front style's colour.
      auto tint = base::MakeReffed<renderer::AdjustableTextureShaderState>(false);
      tint->set_tint(VectorColor(style.strokeColor()));
      set(tint);
      set(common.routeTexture);
      set(common.premultipliedAlphaBlend);
      break;
    }
  }
  return entity;
}

}  // namespace krvcore::vector::KRVx_internal

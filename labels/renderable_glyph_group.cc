/*
 * Turns placed atlas glyphs into textured quads and groups those quads by the atlas texture they
 * sample. GroupGlyphsByTexture builds one group per texture. RewriteGlyphQuads later overwrites
 * those same groups in place when the positions move. MergeGroups combines the groups of many
 * texts, one group per texture. CreateVertexData expands a group's quads into two GL triangles
 * each.
 */
#include "labels/renderable_glyph_group.h"

#include <algorithm>
#include <map>

#include "platform/gl/gles.h"
#include "renderer/interleaved_vertex_data.h"
#include "vector/tile_vertex_util.h"

namespace krvcore {
namespace vector {
namespace text {

namespace {

// Null, empty and error glyphs produce no quad and are skipped by every function below.
bool DrawsNothing(const base::reffed_ptr<TextureAtlasGlyph>& glyph) {
  return !glyph || glyph == TextureAtlasGlyph::EmptyGlyph() ||
         glyph == TextureAtlasGlyph::ErrorGlyph();
}

}  // namespace

GlyphQuad CreateGlyphQuad(const GlyphPosition& position,
                          const base::reffed_ptr<TextureAtlasGlyph>& glyph, uint32_t argb,
                          float scale) {
  GlyphQuad quad;
  // The quad stays default-initialised, so all its vertices are zero, colour included.
  if (DrawsNothing(glyph)) return quad;
  const platform::Rect& b = glyph->bounds();
  const TextureAtlasRegion& r = glyph->region();
  const float x0 = static_cast<float>(b.minX()), y0 = static_cast<float>(b.minY());
  const float x1 = static_cast<float>(b.maxX()), y1 = static_cast<float>(b.maxY());
  // Each row is x, y, s, t, in the order lower-left, upper-right, upper-left, lower-right. The
  // bottom edge takes t1 and the top edge t0, so t runs against y.
  const float corners[4][4] = {
      {x0, y0, r.s0, r.t1}, {x1, y1, r.s1, r.t0}, {x0, y1, r.s0, r.t0}, {x1, y0, r.s1, r.t1}};
  const math::Vector2f d = position.direction;
  for (int i = 0; i < 4; ++i) {
    const float a = corners[i][0], c = corners[i][1];
    GlyphQuadVertex& v = quad.vertices[i];
    // Turns the corner by the unit direction, scales it, and moves it to the glyph position. For
    // example, with direction (0, 1), scale 2 and position (10, 20), corner (-1, -1) lands at (12,
    // 18).
    v.x = position.position.x + scale * (a * d.x - c * d.y);
    v.y = position.position.y + scale * (a * d.y + c * d.x);
    // Reorders the ARGB word into the R, G, B, A bytes that the vertex format reads.
    RGBABytesFromARGB(argb, v.color);
    v.s = corners[i][2];
    v.t = corners[i][3];
  }
  return quad;
}

base::reffed_ptr<renderer::VertexData> RenderableGlyphGroup::CreateVertexData() const {
  std::vector<GlyphQuadVertex> vertices;
  vertices.reserve(quads_.size() * 6);
  for (const GlyphQuad& q : quads_) {
    // Upper-left, lower-left, upper-right; lower-left, lower-right, upper-right.
    for (int corner : {2, 0, 1, 0, 3, 1}) vertices.push_back(q.vertices[corner]);
  }
  constexpr uint32_t kFormat = renderer::InterleavedVertexData::kVertexPosition2D |
                               renderer::InterleavedVertexData::kVertexColor |
                               renderer::InterleavedVertexData::kVertexTexCoord2D;
  return base::MakeReffed<renderer::InterleavedVertexData>(vertices, kFormat, GL_TRIANGLES,
                                                           "Renderable Glyph Group");
}

GlyphGroups GroupGlyphsByTexture(const std::vector<GlyphPosition>& positions,
                                 const std::vector<base::reffed_ptr<TextureAtlasGlyph>>& glyphs,
                                 uint32_t argb, float scale) {
  GlyphGroups groups;
  std::map<const renderer::TextureState*, RenderableGlyphGroup*> by_texture;
  // Entries beyond the shorter of the two vectors are ignored.
  const size_t count = std::min(positions.size(), glyphs.size());
  for (size_t i = 0; i < count; ++i) {
    if (DrawsNothing(glyphs[i])) continue;
    // The reference into the map slot is null the first time a texture is seen. `groups` keeps the
    // order of first appearance, while the map only finds the group again.
    RenderableGlyphGroup*& group = by_texture[glyphs[i]->texture().get()];
    if (group == nullptr) {
      groups.push_back(base::MakeReffed<RenderableGlyphGroup>(glyphs[i]->texture()));
      group = groups.back().get();
      // `count` is an upper bound on the quads any one texture can receive.
      group->quads().reserve(count);
    }
    group->quads().push_back(CreateGlyphQuad(positions[i], glyphs[i], argb, scale));
  }
  return groups;
}

void RewriteGlyphQuads(const std::vector<GlyphPosition>& positions,
                       const std::vector<base::reffed_ptr<TextureAtlasGlyph>>& glyphs,
                       uint32_t argb, float scale, const GlyphGroups& groups) {
  // For each texture, its group and the index of the next quad to overwrite.
  std::map<const renderer::TextureState*, std::pair<RenderableGlyphGroup*, size_t>> counters;
  for (const auto& group : groups) counters[group->texture().get()] = {group.get(), 0};
  const size_t count = std::min(positions.size(), glyphs.size());
  for (size_t i = 0; i < count; ++i) {
    if (DrawsNothing(glyphs[i])) continue;
    auto it = counters.find(glyphs[i]->texture().get());
    if (it == counters.end()) continue;
    auto& [group, next] = it->second;
    // Groups never grow here: glyphs beyond a group's existing quad count are dropped, and glyphs
    // of unknown textures are skipped just above.
    if (next >= group->quads().size()) continue;
    // The version goes up once per call for each group that is rewritten, at its first quad.
    if (next == 0) group->BumpQuadsVersion();
    // Skipping the same glyphs in the same order as GroupGlyphsByTexture makes the k-th drawing
    // glyph of a texture land on that group's k-th quad.
    group->quads()[next++] = CreateGlyphQuad(positions[i], glyphs[i], argb, scale);
  }
}

GlyphGroups MergeGroups(const GlyphGroups& groups) {
  // The caller's vector stays as it was; the merged groups are new objects holding copies of the
  // quads.
  GlyphGroups sorted = groups;
  // std::less gives a total order on the texture pointers. The stable sort keeps groups of one
  // texture in input order, so their quads are appended in that order. The order of the resulting
  // groups follows pointer values, not input order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return std::less<const renderer::TextureState*>()(a->texture().get(), b->texture().get());
  });
  GlyphGroups merged;
  for (const auto& group : sorted) {
    // After the sort, each texture forms one run, so each texture gets exactly one merged group.
    if (merged.empty() || merged.back()->texture() != group->texture()) {
      merged.push_back(base::MakeReffed<RenderableGlyphGroup>(group->texture()));
    }
    auto& quads = merged.back()->quads();
    quads.insert(quads.end(), group->quads().begin(), group->quads().end());
  }
  return merged;
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore

#pragma once

#include <cstdint>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/text_line.h"
#include "labels/texture_atlas_glyph.h"
#include "renderer/texture_state.h"
#include "renderer/vertex_data.h"

namespace krvcore {
namespace vector {
namespace text {

// One corner of a glyph quad as GL reads it: position, colour bytes R G B A, texture point.
struct GlyphQuadVertex {
  float x = 0;
  float y = 0;
  uint8_t color[4] = {0, 0, 0, 0};
  float s = 0;
  float t = 0;
};
static_assert(sizeof(GlyphQuadVertex) == 20);

// Lower-left, upper-right, upper-left, lower-right; all zero for a glyph that draws nothing.
struct GlyphQuad {
  GlyphQuadVertex vertices[4];
};

// The quad of an atlas glyph placed at `position`; `argb` holds alpha in its top byte.
GlyphQuad CreateGlyphQuad(const GlyphPosition& position,
                          const base::reffed_ptr<TextureAtlasGlyph>& glyph, uint32_t argb,
                          float scale);

// The quads of one or more texts that draw from one atlas texture.
class RenderableGlyphGroup : public base::ReferenceCounted {
 public:
  explicit RenderableGlyphGroup(base::reffed_ptr<renderer::TextureState> texture)
      : texture_(std::move(texture)) {}

  // Six vertices per quad, as two triangles; needs a current GL context.
  base::reffed_ptr<renderer::VertexData> CreateVertexData() const;

  std::vector<GlyphQuad>& quads() { return quads_; }
  const std::vector<GlyphQuad>& quads() const { return quads_; }
  const base::reffed_ptr<renderer::TextureState>& texture() const { return texture_; }
  int32_t quads_version() const { return quads_version_; }
  void BumpQuadsVersion() { ++quads_version_; }

 protected:
  ~RenderableGlyphGroup() override = default;

 private:
  std::vector<GlyphQuad> quads_;
  const base::reffed_ptr<renderer::TextureState> texture_;
  int32_t quads_version_ = 0;
};

using GlyphGroups = std::vector<base::reffed_ptr<RenderableGlyphGroup>>;

// The quads of the placed glyphs, one group per texture in order of first appearance; glyphs
// that draw nothing are skipped.
GlyphGroups GroupGlyphsByTexture(const std::vector<GlyphPosition>& positions,
                                 const std::vector<base::reffed_ptr<TextureAtlasGlyph>>& glyphs,
                                 uint32_t argb, float scale);
// Overwrites the quads of groups made by GroupGlyphsByTexture from the same glyphs, in place.
void RewriteGlyphQuads(const std::vector<GlyphPosition>& positions,
                       const std::vector<base::reffed_ptr<TextureAtlasGlyph>>& glyphs,
                       uint32_t argb, float scale, const GlyphGroups& groups);
// One group per distinct texture holding the quads of every group that uses it.
GlyphGroups MergeGroups(const GlyphGroups& groups);

}  // namespace text
}  // namespace vector
}  // namespace krvcore

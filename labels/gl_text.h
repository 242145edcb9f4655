#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/glyph_cache.h"
#include "labels/renderable_glyph_group.h"
#include "labels/text_line.h"
#include "platform/foundation/run_loop.h"
#include "platform/text/text_drawing.h"
#include "renderer/entity.h"

namespace krvcore {
namespace vector {
namespace text {

// A text that keeps itself laid out, its glyphs loaded and its two layers of glyph groups
// (outlines, then fills) up to date, doing only what its last changes require. One thread at
// a time updates it; glyph-load completions reach the thread that made it.
class GLText : public base::ReferenceCounted, public TextureAtlasCache::Listener {
 public:
  static constexpr float kDefaultOutlineWidth = 2.8f;

  explicit GLText(base::reffed_ptr<GlyphCache> glyph_cache);

  void set_text(const std::string& text);
  void set_font(const std::optional<platform::TextFont>& font);
  void set_ct_line(std::shared_ptr<const TextLine> line);
  void set_color(uint32_t argb);
  void set_outline_color(uint32_t argb);
  void set_outline_width(float width);
  void set_baseline(std::vector<math::Vector2f> baseline);
  void set_scale(float scale);
  void set_y_offset(float offset);

  bool HasLoadedAllGlyphs() const { return glyphs_loaded_ && !text_changed_ && !glyphs_changed_; }
  // Brings the text up to date as far as it can; true when the groups were rebuilt or
  // rewritten.
  bool UpdateRenderableDataIfNecessary(bool synchronous);
  void TextureAtlasCacheDidClear(TextureAtlasCache* cache) override;

  // The entities of the texts for the pass: one per atlas texture of the merged outline
  // groups, then one per texture of the merged fill groups, so that outlines lie under fills.
  static void CreateEntitiesFromTexts(const std::vector<base::reffed_ptr<GLText>>& texts,
                                      renderer::PassID pass,
                                      std::vector<base::reffed_ptr<renderer::Entity>>* entities,
                                      bool synchronous);
  void CreateEntities(renderer::PassID pass,
                      std::vector<base::reffed_ptr<renderer::Entity>>* entities, bool synchronous);
  // Loads the line's glyphs, outlined first when asked, on the calling thread.
  static void PrefetchGlyphs(GlyphCache* cache, const TextLine& line,
                             const platform::TextFont& font, bool with_outline,
                             float outline_width);

  const GlyphGroups& fill_groups() const { return fill_groups_; }
  const GlyphGroups& outline_groups() const { return outline_groups_; }
  int32_t groups_generation() const { return groups_generation_; }

 protected:
  // Leaves the cache first, so that no notification can reach a text being destroyed.
  ~GLText() override;

 private:
  struct GlyphLoadingProgress {
    int32_t count = 0;
  };

  void LayoutGlyphs();
  void LoadAllGlyphs(bool synchronous);
  // The glyphs of the line at these indices, all of one face.
  void LoadGlyphs(const std::shared_ptr<GlyphFace>& face, const std::vector<size_t>& indices,
                  float outline_width, bool synchronous,
                  std::vector<base::reffed_ptr<TextureAtlasGlyph>>* out);
  // The face of each of the line's fonts (the text's own face for the first); made once a line.
  const std::vector<std::shared_ptr<GlyphFace>>& LineFaces();
  void HandleGlyphsLoaded(const std::shared_ptr<GlyphLoadingProgress>& progress);
  void UpdateGlyphGroups();

  const base::reffed_ptr<GlyphCache> glyph_cache_;
  std::shared_ptr<const TextLine> ct_line_;
  std::string text_;
  std::optional<platform::TextFont> font_;
  std::shared_ptr<GlyphFace> face_;
  std::vector<std::shared_ptr<GlyphFace>> line_faces_;
  const TextLine* line_faces_line_ = nullptr;
  uint32_t color_ = 0xFF000000u;
  uint32_t outline_color_ = 0;
  float outline_width_ = kDefaultOutlineWidth;
  std::vector<math::Vector2f> baseline_;
  float scale_ = 1;
  float y_offset_ = 0;
  float x_offset_ = 0;
  const std::shared_ptr<platform::RunLoop> owner_thread_;
  std::vector<base::reffed_ptr<TextureAtlasGlyph>> fill_glyphs_;
  std::vector<base::reffed_ptr<TextureAtlasGlyph>> outline_glyphs_;
  std::shared_ptr<GlyphLoadingProgress> loading_progress_;
  std::vector<GlyphPosition> fill_positions_;
  std::vector<GlyphPosition> outline_positions_;
  GlyphGroups outline_groups_;
  GlyphGroups fill_groups_;
  int32_t groups_generation_ = 0;
  bool text_changed_ = true;
  bool glyphs_changed_ = true;
  bool glyphs_loaded_ = false;
  bool layout_changed_ = true;
  bool quads_changed_ = true;
  bool regroup_needed_ = true;
};

}  // namespace text
}  // namespace vector
}  // namespace krvcore

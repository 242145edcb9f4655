/*
 * Keeps a text's shaped line, glyph positions, atlas glyphs and glyph groups current, redoing only
 * the stages its dirty flags mark. UpdateRenderableDataIfNecessary runs the stages in order: shape
 * the text into a line, lay it out along the baseline, load fill and outline glyphs per font face,
 * then regroup or rewrite the quads. Glyph loads that the cache cannot serve run asynchronously
 * and are counted in a shared progress object. Their completions hop to the owner run loop; after
 * the last one, the glyphs are marked changed so the next update finds them cached. A new load or
 * a cache clear replaces the progress object, so late completions of an older load are ignored.
 * CreateEntitiesFromTexts merges the groups of many texts into renderer entities.
 */
#include "labels/gl_text.h"

#include <algorithm>
#include <utility>

#include "labels/glyph_shader_state.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/gl/gles.h"
#include "renderer/fixed_function_states.h"

namespace krvcore {
namespace vector {
namespace text {

GLText::GLText(base::reffed_ptr<GlyphCache> glyph_cache)
    : glyph_cache_(std::move(glyph_cache)), owner_thread_(platform::RunLoop::current()) {
  glyph_cache_->AddListener(this);
}

GLText::~GLText() { glyph_cache_->RemoveListener(this); }

void GLText::set_text(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  text_changed_ = true;
}

void GLText::set_font(const std::optional<platform::TextFont>& font) {
  if (font == font_) return;
  font_ = font;
  // Clearing the font leaves face_ null, and LoadAllGlyphs then loads nothing.
  face_ = font_ ? GlyphFace::Create(*font_) : nullptr;
  // line_faces_ starts with face_, so it must be rebuilt.
  line_faces_.clear();
  text_changed_ = true;
}

void GLText::set_ct_line(std::shared_ptr<const TextLine> line) {
  if (line == ct_line_) return;
  ct_line_ = std::move(line);
  line_faces_.clear();
  layout_changed_ = true;
  glyphs_changed_ = true;
  // A line given here replaces one shaped from set_text, and any pending set_text is dropped
  // rather than reshaped over it.
  text_changed_ = false;
  loading_progress_.reset();
}

void GLText::set_color(uint32_t argb) {
  if (argb == color_) return;
  color_ = argb;
  quads_changed_ = true;
}

void GLText::set_outline_color(uint32_t argb) {
  if (argb == outline_color_) return;
  outline_color_ = argb;
  quads_changed_ = true;
}

void GLText::set_outline_width(float width) {
  if (width == outline_width_) return;
  outline_width_ = width;
  // Outline glyphs come from a glyph set keyed by this width, so they must load again.
  glyphs_changed_ = true;
  loading_progress_.reset();
}

void GLText::set_baseline(std::vector<math::Vector2f> baseline) {
  // There is no equality check, so every call leads to a new layout.
  baseline_ = std::move(baseline);
  layout_changed_ = true;
}

void GLText::set_scale(float scale) {
  if (scale == scale_) return;
  scale_ = scale;
  layout_changed_ = true;
}

void GLText::set_y_offset(float offset) {
  if (offset == y_offset_) return;
  y_offset_ = offset;
  layout_changed_ = true;
}

bool GLText::UpdateRenderableDataIfNecessary(bool synchronous) {
  if (text_changed_) {
    std::optional<TextLine> line;
    if (font_) line = CreateCTLine(text_, *font_, 0);
    ct_line_ = line ? std::make_shared<const TextLine>(std::move(*line)) : nullptr;
    line_faces_.clear();
    text_changed_ = false;
    glyphs_changed_ = true;
    layout_changed_ = true;
    loading_progress_.reset();
  }
  if (layout_changed_) {
    LayoutGlyphs();
    layout_changed_ = false;
    quads_changed_ = true;
  }
  if (glyphs_changed_) {
    // While a load is in flight nothing more is done. quads_changed_ stays set until
    // HandleGlyphsLoaded re-arms glyphs_changed_.
    if (loading_progress_) return false;
    LoadAllGlyphs(synchronous);
    // Once an asynchronous load starts, glyphs_changed_ stays true and glyphs_loaded_ false, so
    // the groups wait.
    if (glyphs_loaded_) glyphs_changed_ = false;
    quads_changed_ = true;
    // New glyphs may sit in other atlas textures, so the groups are rebuilt rather than rewritten.
    regroup_needed_ = true;
  }
  if (glyphs_loaded_ && quads_changed_) {
    UpdateGlyphGroups();
    quads_changed_ = false;
    regroup_needed_ = false;
    return true;
  }
  return false;
}

void GLText::LayoutGlyphs() {
  static const TextLine kEmpty;
  const TextLine& line = ct_line_ ? *ct_line_ : kEmpty;
  LayoutCTLine(line, baseline_, y_offset_, x_offset_, scale_, &fill_positions_);
  outline_positions_ = fill_positions_;
}

const std::vector<std::shared_ptr<GlyphFace>>& GLText::LineFaces() {
  // Keyed by the line's address; set_font and set_ct_line clear the list to force a rebuild.
  if (line_faces_line_ == ct_line_.get() && !line_faces_.empty()) return line_faces_;
  line_faces_line_ = ct_line_.get();
  // Entry 0 is the text's own face, not a face made from fonts[0].
  line_faces_.assign(1, face_);
  if (ct_line_) {
    for (size_t i = 1; i < ct_line_->fonts.size(); ++i) {
      line_faces_.push_back(GlyphFace::Create(ct_line_->fonts[i]));
    }
  }
  return line_faces_;
}

void GLText::LoadAllGlyphs(bool synchronous) {
  const size_t count = ct_line_ ? ct_line_->glyphs.size() : 0;
  fill_glyphs_.assign(count, nullptr);
  outline_glyphs_.assign(count, nullptr);
  loading_progress_ = std::make_shared<GlyphLoadingProgress>();
  if (count > 0 && face_) {
    // Each face's glyphs come from that face's glyph sets.
    const auto& faces = LineFaces();
    std::vector<std::vector<size_t>> byFace(faces.size());
    for (size_t i = 0; i < count; ++i) {
      const size_t font = ct_line_->FontOfGlyph(i);
      // A font index past the faces falls back to face 0. For example, with 2 faces, a glyph of
      // font 3 loads from face 0.
      byFace[font < faces.size() ? font : 0].push_back(i);
    }
    for (size_t f = 0; f < faces.size(); ++f) {
      if (byFace[f].empty() || !faces[f]) continue;
      LoadGlyphs(faces[f], byFace[f], 0, synchronous, &fill_glyphs_);
      LoadGlyphs(faces[f], byFace[f], outline_width_, synchronous, &outline_glyphs_);
    }
  }
  // Each asynchronous load adds 1, with fill and outline counted separately. Two faces that both
  // miss glyphs give 4, so glyphs_loaded_ waits for 4 completions.
  glyphs_loaded_ = loading_progress_->count == 0;
  if (glyphs_loaded_) loading_progress_.reset();
}

void GLText::LoadGlyphs(const std::shared_ptr<GlyphFace>& face, const std::vector<size_t>& indices,
                        float outline_width, bool synchronous,
                        std::vector<base::reffed_ptr<TextureAtlasGlyph>>* out) {
  // Without a set, these glyphs stay null and no load is counted.
  const base::reffed_ptr<GlyphSet> set = glyph_cache_->GetGlyphSet(face, outline_width);
  if (!set) return;
  std::vector<uint16_t> glyphs;
  glyphs.reserve(indices.size());
  for (size_t i : indices) glyphs.push_back(ct_line_->glyphs[i]);
  std::vector<base::reffed_ptr<TextureAtlasGlyph>> found(glyphs.size());
  auto copy = [&] {
    for (size_t k = 0; k < indices.size(); ++k) (*out)[indices[k]] = found[k];
  };
  // A true result is taken to mean that every glyph was found.
  if (set->GetGlyphs(glyphs.data(), glyphs.size(), found.data())) {
    copy();
    return;
  }
  std::vector<uint16_t> missing;
  for (size_t k = 0; k < glyphs.size(); ++k) {
    if (!found[k]) missing.push_back(glyphs[k]);
  }
  if (synchronous) {
    set->LoadGlyphsSync(missing);
    set->GetGlyphs(glyphs.data(), glyphs.size(), found.data());
    copy();
    return;
  }
  // Glyphs already found are placed now; the missing ones stay null until the lookup after
  // completion.
  copy();
  ++loading_progress_->count;
  // The extra reference keeps the text alive until the completion has run on the owner run loop,
  // where it is released.
  base::reffed_ptr<GLText> self(this, base::kTakeNewRef);
  std::shared_ptr<GlyphLoadingProgress> progress = loading_progress_;
  std::shared_ptr<platform::RunLoop> owner = owner_thread_;
  set->LoadGlyphs(std::move(missing), platform::DispatchQueue::main(),
                  [self, progress, owner](bool) mutable {
                    owner->performBlock([self = std::move(self), progress]() mutable {
                      self->HandleGlyphsLoaded(progress);
                      self.reset();
                    });
                  });
}

// The result of the load is not consulted: glyphs that failed come back as error glyphs at
// the next lookup.
void GLText::HandleGlyphsLoaded(const std::shared_ptr<GlyphLoadingProgress>& progress) {
  // If the progress was replaced or reset after this load began, its result is stale.
  if (progress != loading_progress_) return;
  if (--loading_progress_->count > 0) return;
  loading_progress_.reset();
  glyphs_changed_ = true;
}

void GLText::TextureAtlasCacheDidClear(TextureAtlasCache*) {
  glyphs_changed_ = true;
  loading_progress_.reset();
}

void GLText::UpdateGlyphGroups() {
  // Regrouping builds new group objects and bumps groups_generation_; otherwise the quads are
  // rewritten in the existing groups.
  if (regroup_needed_) {
    fill_groups_ = GroupGlyphsByTexture(fill_positions_, fill_glyphs_, color_, scale_);
    outline_groups_ =
        GroupGlyphsByTexture(outline_positions_, outline_glyphs_, outline_color_, scale_);
    ++groups_generation_;
  } else {
    RewriteGlyphQuads(fill_positions_, fill_glyphs_, color_, scale_, fill_groups_);
    RewriteGlyphQuads(outline_positions_, outline_glyphs_, outline_color_, scale_, outline_groups_);
  }
}

namespace {

base::reffed_ptr<renderer::Entity> EntityForGroup(const RenderableGlyphGroup& group,
                                                  renderer::PassID pass) {
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(group.CreateVertexData(), pass);
  entity->SetState(group.texture(), pass);
  entity->SetState(base::MakeReffed<renderer::BlendState>(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                   pass);
  entity->SetState(base::MakeReffed<GLGlyphTextureShaderState>(), pass);
  return entity;
}

}  // namespace

void GLText::CreateEntitiesFromTexts(const std::vector<base::reffed_ptr<GLText>>& texts,
                                     renderer::PassID pass,
                                     std::vector<base::reffed_ptr<renderer::Entity>>* entities,
                                     bool synchronous) {
  GlyphGroups outlines, fills;
  for (const auto& text : texts) {
    text->UpdateRenderableDataIfNecessary(synchronous);
    outlines.insert(outlines.end(), text->outline_groups_.begin(), text->outline_groups_.end());
    fills.insert(fills.end(), text->fill_groups_.begin(), text->fill_groups_.end());
  }
  // Outline entities are added before fill entities.
  for (const GlyphGroups* layer : {&outlines, &fills}) {
    for (const auto& group : MergeGroups(*layer)) entities->push_back(EntityForGroup(*group, pass));
  }
}

void GLText::CreateEntities(renderer::PassID pass,
                            std::vector<base::reffed_ptr<renderer::Entity>>* entities,
                            bool synchronous) {
  CreateEntitiesFromTexts({base::reffed_ptr<GLText>(this, base::kTakeNewRef)}, pass, entities,
                          synchronous);
}

void GLText::PrefetchGlyphs(GlyphCache* cache, const TextLine& line, const platform::TextFont& font,
                            bool with_outline, float outline_width) {
  // There is at least one face, so a line without fonts still uses the given font. Face 0 is
  // always that font, never fonts[0].
  const size_t fonts = std::max<size_t>(line.fonts.size(), 1);
  for (size_t f = 0; f < fonts; ++f) {
    const std::shared_ptr<GlyphFace> face = GlyphFace::Create(f == 0 ? font : line.fonts[f]);
    if (!face) continue;
    std::vector<uint16_t> glyphs;
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
      if (line.FontOfGlyph(i) == f) glyphs.push_back(line.glyphs[i]);
    }
    if (glyphs.empty()) continue;
    // Outline glyphs load only when with_outline is set and the width is positive.
    if (with_outline && outline_width > 0) {
      if (auto set = cache->GetGlyphSet(face, outline_width)) set->LoadGlyphsSync(glyphs);
    }
    if (auto set = cache->GetGlyphSet(face, 0)) set->LoadGlyphsSync(glyphs);
  }
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore

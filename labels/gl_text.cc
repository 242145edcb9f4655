#include "labels/gl_text.h"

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
  face_ = font_ ? GlyphFace::Create(*font_) : nullptr;
  text_changed_ = true;
}

void GLText::set_ct_line(std::shared_ptr<const TextLine> line) {
  if (line == ct_line_) return;
  ct_line_ = std::move(line);
  layout_changed_ = true;
  glyphs_changed_ = true;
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
  glyphs_changed_ = true;
  loading_progress_.reset();
}

void GLText::set_baseline(std::vector<math::Vector2f> baseline) {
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
    if (loading_progress_) return false;
    LoadAllGlyphs(synchronous);
    if (glyphs_loaded_) glyphs_changed_ = false;
    quads_changed_ = true;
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

void GLText::LoadAllGlyphs(bool synchronous) {
  const size_t count = ct_line_ ? ct_line_->glyphs.size() : 0;
  fill_glyphs_.assign(count, nullptr);
  outline_glyphs_.assign(count, nullptr);
  loading_progress_ = std::make_shared<GlyphLoadingProgress>();
  if (count > 0 && face_) {
    LoadGlyphs(face_, 0, synchronous, &fill_glyphs_);
    LoadGlyphs(face_, outline_width_, synchronous, &outline_glyphs_);
  }
  glyphs_loaded_ = loading_progress_->count == 0;
  if (glyphs_loaded_) loading_progress_.reset();
}

void GLText::LoadGlyphs(const std::shared_ptr<GlyphFace>& face, float outline_width,
                        bool synchronous, std::vector<base::reffed_ptr<TextureAtlasGlyph>>* out) {
  const base::reffed_ptr<GlyphSet> set = glyph_cache_->GetGlyphSet(face, outline_width);
  if (!set) return;
  const std::vector<uint16_t>& glyphs = ct_line_->glyphs;
  if (set->GetGlyphs(glyphs.data(), glyphs.size(), out->data())) return;
  std::vector<uint16_t> missing;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (!(*out)[i]) missing.push_back(glyphs[i]);
  }
  if (synchronous) {
    set->LoadGlyphsSync(missing);
    set->GetGlyphs(glyphs.data(), glyphs.size(), out->data());
    return;
  }
  ++loading_progress_->count;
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
  const std::shared_ptr<GlyphFace> face = GlyphFace::Create(font);
  if (!face) return;
  if (with_outline && outline_width > 0) {
    if (auto set = cache->GetGlyphSet(face, outline_width)) set->LoadGlyphsSync(line.glyphs);
  }
  if (auto set = cache->GetGlyphSet(face, 0)) set->LoadGlyphsSync(line.glyphs);
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore

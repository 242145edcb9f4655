// The rendering copy of a line label: its text along the centerline, the sprites and entities of
// its shield's icons, their transforms for the camera and their alpha.

#include <cmath>
#include <numbers>

#include "base/string_printf.h"
#include "labels/gl_label_group_element.h"
#include "labels/gl_line_label.h"
#include "labels/gl_text.h"
#include "labels/glyph_shader_state.h"
#include "labels/label_styler.h"
#include "platform/gl/gles.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"
#include "renderer/fixed_function_states.h"
#include "renderer/interleaved_vertex_data.h"
#include "renderer/sprite_camera.h"
#include "tiles/model_style.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

renderer::Behavior* Mutable(const renderer::Behavior* behavior) {
  return const_cast<renderer::Behavior*>(behavior);
}

template <class State>
State* ShaderStateOf(const renderer::Entity& entity, renderer::PassID pass) {
  return dynamic_cast<State*>(entity.State(renderer::kEntityStateShader, pass).get());
}

struct IconVertex {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(IconVertex) * 4 == 80);

math::Matrix4f TranslateScale(float dx, float dy, float s) {
  math::Matrix4f m;
  m.at(0, 3) = dx;
  m.at(1, 3) = dy;
  for (int i = 0; i < 3; ++i) m.at(i, i) = s;
  return m;
}

}  // namespace

bool GLLineLabel::PrepareToDraw(renderer::EntityRenderer* renderer,
                                const base::reffed_ptr<Camera>& camera, bool camera_changed,
                                RenderingFlags flags, const renderer::Behavior* behavior) {
  if (!centerline_) return false;
  bool result = GLLabel::PrepareToDraw(renderer, camera, false, flags, behavior);
  const float render_scale = camera ? camera->render_scale() : 1.0f;
  if (!text_group_) {
    text_group_ = base::MakeReffed<text::GLTextGroup>();
    texts_ = {CreateGLText(render_scale)};
    baseline_flipped_ = flipped_;
    text_group_->set_gl_texts(texts_);
  }
  const bool icons_changed = PrepareIconsToDraw(renderer, Mutable(behavior));
  const bool text_changed =
      text_group_->PrepareToDraw(renderer, Mutable(behavior), !batched(), text_strokes_pass_);
  if (needs_update_) {
    Update(render_scale);
    needs_update_ = false;
    result = true;
  } else {
    result = result || icons_changed || text_changed;
  }
  if (icons_changed ||
      ((text_changed || camera_changed) && (!batched() || (icons_built_ && camera_changed)))) {
    if (camera) UpdateEntityTransformsWithCamera(*camera);
    result = true;
  }
  const float a = alpha();
  if (!batched()) {
    for (const auto& entity : text_group_->entities()) {
      auto* state = ShaderStateOf<GLGlyphTextureShaderState>(*entity, text_strokes_pass_);
      if (state != nullptr && state->opacity() != a) {
        state->set_opacity(a);
        result = true;
      }
    }
  }
  if (icons_rendered_in_batch_) {
    // The batch reads the sprites' alpha; the version tells it to rewrite them.
    for (const auto& sprite : icon_sprites_) {
      if (sprite->alpha() != a) {
        sprite->set_alpha(a);
        sprite->set_version(sprite->version() + 1);
      }
    }
  } else {
    for (const auto& entity : icon_entities_) {
      auto* state = ShaderStateOf<renderer::AdjustableTextureShaderState>(*entity, icon_pass_);
      if (state != nullptr && state->alpha() != a) {
        state->set_alpha(a);
        result = true;
      }
    }
  }
  return result;
}

base::reffed_ptr<text::GLText> GLLineLabel::CreateGLText(float render_scale) const {
  auto text = base::MakeReffed<text::GLText>(atlases() ? atlases()->glyph_cache() : nullptr);
  text->set_color(LabelStyler::LineLabelTextColor(style_.get(), draw_mode()));
  text->set_outline_color(LabelStyler::OutlineColor(style_.get(), draw_mode()));
  text->set_outline_width(render_scale * (style_ ? style_->textStyle().outline_width_ : 0.0f));
  text->set_font(font_);
  text->set_ct_line(text_line_);
  text->set_y_offset(baseline_offset_);
  text->set_scale(pixel_scale_);
  text->set_baseline(ConstructTextBaseline());
  return text;
}

const std::vector<base::reffed_ptr<text::GLText>>* GLLineLabel::GetGLTexts() const {
  return text_group_ ? &texts_ : nullptr;
}

uint64_t GLLineLabel::GetTextVertexDataVersion() {
  return text_group_ ? static_cast<uint64_t>(text_group_->texts_generation()) : 0;
}

void GLLineLabel::Update(float /*render_scale*/) {
  icon_sprites_.clear();
  ++icon_sprites_version_;
  icons_rebuild_ = true;
  if (label_group_) {
    AddEntitiesForGroup(label_group_.get(),
                        {-label_group_->width() / 2, -label_group_->height() / 2});
  }
}

void GLLineLabel::AddEntitiesForGroup(const GLLabelGroup* group, const math::Vector2f& origin) {
  float y = group->height() - group->top_overhang();
  for (const GLLabelGroup::Row& row : group->rows()) {
    float row_height = 0;
    float row_width = 0;
    for (const auto& element : row) {
      row_height = std::max(row_height, element->GetContentHeight());
      row_width += element->GetElementWidth();
    }
    float x = 0;
    if (group->justification() == GLLabelGroup::kJustifyCenter) {
      x = (group->width() - row_width) / 2;
    } else if (group->justification() == GLLabelGroup::kJustifyRight) {
      x = group->width() - row_width;
    }
    for (const auto& element : row) {
      const GLLabelGroupElement::ElementType type = element->element_type();
      if (type != GLLabelGroupElement::kElementBlank) {
        const float p = element->GetPadding();
        const float ch = element->GetContentHeight();
        float top = y - (row_height - ch) / 2;
        if (group->vertical_alignment() == GLLabelGroup::kAlignTop) {
          top = y;
        } else if (group->vertical_alignment() == GLLabelGroup::kAlignBottom) {
          top = y - (row_height - ch);
        }
        if (type == GLLabelGroupElement::kElementIcon) {
          AddSpriteForIcon({std::round(x + p + origin.x), std::round(top - ch + origin.y)},
                           static_cast<const GLLabelGroupElementIcon*>(element.get()));
        }
      }
      x += element->GetElementWidth();
    }
    y -= row_height;
  }
}

void GLLineLabel::AddSpriteForIcon(const math::Vector2f& bottom_left,
                                   const GLLabelGroupElementIcon* element) {
  const math::Vector2f center{bottom_left.x + element->GetContentWidth() / 2,
                              bottom_left.y + element->GetContentHeight() / 2};
  SpriteOrdering::Order order;
  int32_t rank = 0;
  if (feature()) {
    const LabelOrderKey& key = feature()->order_key();
    order = {key.z_plane, key.z_grade, key.z_within_grade};
    rank = feature()->rank();
  }
  auto ordering = base::MakeReffed<SpriteOrdering>(
      order, rank,
      utils::krvutils::KRVx_StringPrintf("%p%zd", static_cast<const void*>(this),
                                         static_cast<ssize_t>(icon_sprites_.size())));
  icon_sprites_.push_back(base::MakeReffed<GroundPlaneSprite>(
      element->icon(), center, LabelCenter(), false, ordering,
      static_cast<float>(std::numbers::pi / 2 - line_direction_)));
}

std::vector<math::Vector2f> GLLineLabel::IconQuadCorners(math::Vector2f c, int32_t width,
                                                         int32_t height, int32_t border) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float b = static_cast<float>(border);
  const float x0 = c.x - w / 2 - b, x1 = c.x + w / 2 + b;
  const float y0 = c.y - h / 2 - b, y1 = c.y + h / 2 + b;
  return {{x0, y0}, {x1, y1}, {x0, y1}, {x1, y0}};
}

void GLLineLabel::CreateEntitiesForIcons() {
  icon_entities_.clear();
  for (const auto& sprite : icon_sprites_) {
    if (auto entity = CreateEntityForIcon(sprite)) icon_entities_.push_back(std::move(entity));
  }
}

base::reffed_ptr<renderer::Entity> GLLineLabel::CreateEntityForIcon(
    const base::reffed_ptr<Sprite>& sprite) {
  if (icon_pass_ == nullptr || !sprite || !sprite->icon()) return nullptr;
  const renderer::SpriteIcon& icon = *sprite->icon();
  const std::vector<math::Vector2f> corners =
      IconQuadCorners(sprite->offset(), static_cast<int32_t>(icon.width()),
                      static_cast<int32_t>(icon.height()), static_cast<int32_t>(icon.border()));
  const renderer::SpriteTextureRect r = icon.sprite_texture_rect();
  const std::vector<IconVertex> vertices = {{corners[0].x, corners[0].y, 0, r.ua, r.vb},
                                            {corners[1].x, corners[1].y, 0, r.ub, r.va},
                                            {corners[2].x, corners[2].y, 0, r.ua, r.va},
                                            {corners[3].x, corners[3].y, 0, r.ub, r.vb}};
  const std::vector<unsigned short> indices = {0, 1, 2, 0, 3, 1};
  const std::string name = StringValue() + "(icon)";
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(base::MakeReffed<renderer::InterleavedVertexData>(
                            vertices, indices,
                            renderer::InterleavedVertexData::kVertexPosition3D |
                                renderer::InterleavedVertexData::kVertexTexCoord2D,
                            GL_TRIANGLES, name),
                        icon_pass_);
  entity->SetState(icon.texture(), icon_pass_);
  // Icon atlases hold premultiplied colour.
  entity->SetState(base::MakeReffed<renderer::BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
                   icon_pass_);
  entity->SetState(base::MakeReffed<renderer::AdjustableTextureShaderState>(true), icon_pass_);
  entity->set_name(name);
  return entity;
}

bool GLLineLabel::PrepareIconsToDraw(renderer::EntityRenderer* renderer,
                                     renderer::Behavior* behavior) {
  bool changed = false;
  if (icons_rebuild_) {
    RemoveIconEntities(renderer, behavior);
    icon_entities_.clear();
    icons_built_ = icons_rebuild_ = false;
    changed = true;
  }
  if (!icons_rendered_in_batch_) {
    if (!icons_built_) {
      CreateEntitiesForIcons();
      icons_built_ = true;
    }
    if (!icons_added_) {
      AddIconEntities(renderer, behavior);
      changed = true;
    }
  } else if (icons_added_) {
    RemoveIconEntities(renderer, behavior);
    changed = true;
  }
  return changed;
}

void GLLineLabel::AddIconEntities(renderer::EntityRenderer* renderer,
                                  renderer::Behavior* behavior) {
  if (icons_added_) return;
  if (renderer)
    renderer->BehaviorAddEntities(behavior, icon_entities_.begin(), icon_entities_.end());
  icons_added_ = true;
}

void GLLineLabel::RemoveIconEntities(renderer::EntityRenderer* renderer,
                                     renderer::Behavior* behavior) {
  if (!icons_added_) return;
  if (renderer) {
    renderer->BehaviorRemoveEntities(behavior, icon_entities_.begin(), icon_entities_.end());
  }
  icons_added_ = false;
}

void GLLineLabel::UpdateEntityTransformsWithCamera(const Camera& camera) {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  const float h = values.eye_height;
  const float s = 1.0f / h;
  // Wrapped, so that a label just across the antimeridian from the target is drawn beside it.
  const model::Point2D d = (LabelCenter() - values.target).wrapXToWorldBounds();
  const float dx = static_cast<float>(d.x) * s, dy = static_cast<float>(d.y) * s;
  float a = static_cast<float>(std::numbers::pi / 2 - line_direction_);
  float tau = static_cast<float>(tilt_);
  if (flipped_) {
    a += static_cast<float>(std::numbers::pi);
    tau = -tau;
  }
  // Text without a group, and the text of a shield label that draws its own: the baseline is
  // relative to the centre in world units, tilted about the line when the label tilts.
  math::Matrix4f text_transform = TranslateScale(dx, dy, s);
  if (tilt_ != 0) text_transform = text_transform.RotatedZ(a).RotatedX(tau).RotatedZ(-a);
  if (text_group_) {
    for (const auto& entity : text_group_->entities()) entity->SetTransform(text_transform);
  }
  if (label_group_) {
    const math::Matrix4f icons = TranslateScale(dx, dy, s * pixel_scale_).RotatedZ(a).RotatedX(tau);
    for (const auto& entity : icon_entities_) entity->SetTransform(icons);
  }
}

void GLLineLabel::SetDrawMode(LabelDrawMode mode) {
  if (mode == draw_mode()) return;
  GLLabel::SetDrawMode(mode);
  for (const auto& text : texts_) {
    text->set_color(LabelStyler::LineLabelTextColor(style_.get(), mode));
    text->set_outline_color(LabelStyler::OutlineColor(style_.get(), mode));
  }
}

void GLLineLabel::PrefetchGlyphs() {
  if (glyphs_prefetched_) return;
  glyphs_prefetched_ = true;
  if (!text_line_ || !atlases() || !atlases()->glyph_cache()) return;
  if (!font_) return;
  text::GLText::PrefetchGlyphs(atlases()->glyph_cache().get(), *text_line_, *font_,
                               LabelStyler::OutlineColor(style_.get(), draw_mode()) > 0xFFFFFFu,
                               style_ ? style_->textStyle().outline_width_ : 0.0f);
}

void GLLineLabel::RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                             const renderer::Behavior* behavior) {
  GLLabel::RemoveEntitiesFromRenderer(renderer, behavior);
  RemoveIconEntities(renderer, Mutable(behavior));
  if (text_group_) text_group_->RemoveEntititesFromRenderer(renderer, Mutable(behavior));
}

bool GLLineLabel::IsStable() const { return flip_known_ && text_group_ && text_group_->IsStable(); }

}  // namespace vector
}  // namespace krvcore

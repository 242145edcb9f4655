// The rendering copy of a line label: its text along the centerline, the sprites and entities of
// its shield's icons, their transforms for the camera and their alpha.

#include <cmath>
#include <numbers>

#include "labels/gl_label_group_element.h"
#include "labels/gl_line_label.h"
#include "labels/gl_text.h"
#include "labels/glyph_shader_state.h"
#include "labels/label_drawing_access.h"
#include "labels/label_group_placement.h"
#include "labels/label_styler.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/sprite_camera.h"
#include "tiles/model_style.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

// Uniform scale s on the first three diagonal entries and a translation by dx, dy; every other
// entry keeps what Matrix4f's constructor gives it.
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
  // Nothing is drawn until UpdateCamera has produced a centerline.
  if (!centerline_) return false;
  bool result = GLLabel::PrepareToDraw(renderer, camera, false, flags, behavior);
  const float render_scale = camera ? camera->render_scale() : 1.0f;
  // The text is built lazily on the first draw, so each clone builds its own. baseline_flipped_
  // notes the flip this baseline used, for UpdateCamera to compare.
  if (!text_group_) {
    text_group_ = base::MakeReffed<text::GLTextGroup>();
    texts_ = {CreateGLText(render_scale)};
    baseline_flipped_ = flipped_;
    text_group_->set_gl_texts(texts_);
  }
  const bool icons_changed = icons_.Prepare(renderer, Mutable(behavior), icon_pass_, *this);
  const bool text_changed =
      text_group_->PrepareToDraw(renderer, Mutable(behavior), !batched(), text_strokes_pass_);
  // needs_update_ starts true and is set again when the group's icons load; the sprites are then
  // rebuilt and a change is reported.
  if (needs_update_) {
    Update(render_scale);
    needs_update_ = false;
    result = true;
  } else {
    result = result || icons_changed || text_changed;
  }
  // Transforms are refreshed when icons changed, or when text or camera changed on an unbatched
  // label. A batched label is refreshed only on a camera change once its icons are built.
  if (icons_changed ||
      ((text_changed || camera_changed) && (!batched() || (icons_.built() && camera_changed)))) {
    if (camera) UpdateEntityTransformsWithCamera(*camera);
    result = true;
  }
  const float a = alpha();
  if (!batched()) {
    for (const auto& entity : text_group_->entities()) {
      auto* state = ShaderStateOf<GLGlyphTextureShaderState>(*entity, text_strokes_pass_);
      // Opacity is written only when it differs, so the result reports a change only when one
      // happened.
      if (state != nullptr && state->opacity() != a) {
        state->set_opacity(a);
        result = true;
      }
    }
  }
  if (icons_.SetAlpha(a, icon_pass_)) result = true;
  return result;
}

base::reffed_ptr<text::GLText> GLLineLabel::CreateGLText(float render_scale) const {
  auto text = base::MakeReffed<text::GLText>(atlases() ? atlases()->glyph_cache() : nullptr);
  text->set_color(LabelStyler::LineLabelTextColor(style_.get(), draw_mode()));
  text->set_outline_color(LabelStyler::OutlineColor(style_.get(), draw_mode()));
  // The style's outline width is scaled by the render scale; without a style there is no outline.
  text->set_outline_width(render_scale * (style_ ? style_->textStyle().outline_width_ : 0.0f));
  text->set_font(font_);
  text->set_ct_line(text_line_);
  text->set_y_offset(baseline_offset_);
  // pixel_scale_ turns the text's pixel layout into world units along the baseline.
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
  icons_.ClearSprites();
  if (label_group_) {
    // The origin is minus half the group's size, so the group's centre sits on the label centre.
    AddEntitiesForGroup(label_group_.get(),
                        {-label_group_->width() / 2, -label_group_->height() / 2});
  }
}

void GLLineLabel::AddEntitiesForGroup(const GLLabelGroup* group, const math::Vector2f& origin) {
  ForEachPlacedElement(*group, [&](const GLLabelGroupElement& element, float x, float top) {
    // Only icon elements become sprites.
    if (element.element_type() != GLLabelGroupElement::kElementIcon) return;
    // Positions are rounded to whole pixels: x after the element's padding, and the bottom found
    // from the top minus the content height.
    AddSpriteForIcon({std::round(x + element.GetPadding() + origin.x),
                      std::round(top - element.GetContentHeight() + origin.y)},
                     static_cast<const GLLabelGroupElementIcon*>(&element));
  });
}

void GLLineLabel::AddSpriteForIcon(const math::Vector2f& bottom_left,
                                   const GLLabelGroupElementIcon* element) {
  const math::Vector2f center{bottom_left.x + element->GetContentWidth() / 2,
                              bottom_left.y + element->GetContentHeight() / 2};
  icons_.AddSprite(base::MakeReffed<GroundPlaneSprite>(
      element->icon(), center, LabelCenter(), false, icons_.NextSpriteOrdering(*this),
      static_cast<float>(std::numbers::pi / 2 - line_direction_)));
}

void GLLineLabel::UpdateEntityTransformsWithCamera(const Camera& camera) {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  const float h = values.eye_height;
  // Positions and scale are divided by the eye height.
  const float s = 1.0f / h;
  // Wrapped, so that a label just across the antimeridian from the target is drawn beside it.
  const model::Point2D d = (LabelCenter() - values.target).wrapXToWorldBounds();
  const float dx = static_cast<float>(d.x) * s, dy = static_cast<float>(d.y) * s;
  float a = static_cast<float>(std::numbers::pi / 2 - line_direction_);
  float tau = static_cast<float>(tilt_);
  // Flipping turns the label half a turn, and its tilt then runs the other way.
  if (flipped_) {
    a += static_cast<float>(std::numbers::pi);
    tau = -tau;
  }
  // Text without a group, and the text of a shield label that draws its own: the baseline is
  // relative to the centre in world units, tilted about the line when the label tilts.
  math::Matrix4f text_transform = TranslateScale(dx, dy, s);
  // Rotating into the line's direction, tilting about x and rotating back tilts the text about the
  // line itself.
  if (tilt_ != 0) text_transform = text_transform.RotatedZ(a).RotatedX(tau).RotatedZ(-a);
  if (text_group_) {
    for (const auto& entity : text_group_->entities()) entity->SetTransform(text_transform);
  }
  if (label_group_) {
    // Icon sprites are laid out in pixels, so the scale also carries pixel_scale_. They are turned
    // to the line and tilted, but not turned back.
    const math::Matrix4f icons = TranslateScale(dx, dy, s * pixel_scale_).RotatedZ(a).RotatedX(tau);
    icons_.SetTransform(icons);
  }
}

void GLLineLabel::SetDrawMode(LabelDrawMode mode) {
  // An unchanged mode leaves the text colours alone.
  if (mode == draw_mode()) return;
  GLLabel::SetDrawMode(mode);
  for (const auto& text : texts_) {
    text->set_color(LabelStyler::LineLabelTextColor(style_.get(), mode));
    text->set_outline_color(LabelStyler::OutlineColor(style_.get(), mode));
  }
}

void GLLineLabel::PrefetchGlyphs() {
  if (glyphs_prefetched_) return;
  // The flag is set before the checks, so a label without text, atlas or font does not try again.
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
  // The base label's, the icons' and the text's entities are all removed.
  icons_.RemoveEntities(renderer, Mutable(behavior));
  if (text_group_) text_group_->RemoveEntititesFromRenderer(renderer, Mutable(behavior));
}

// Stable only once a flip is known for the current centerline and the text exists and is itself
// stable.
bool GLLineLabel::IsStable() const { return flip_known_ && text_group_ && text_group_->IsStable(); }

}  // namespace vector
}  // namespace krvcore

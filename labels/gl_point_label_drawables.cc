// The drawables of a point label: icon sprites, styled text runs and the merged
// background boxes behind texts, built by the rendering copy from its groups.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "labels/gl_point_label.h"
#include "labels/label_group_placement.h"
#include "labels/label_styler.h"
#include "platform/gl/gles.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/fixed_function_states.h"
#include "renderer/interleaved_vertex_data.h"
#include "tiles/model_style.h"
#include "vector/tile_vertex_util.h"

namespace krvcore {
namespace vector {

namespace {

// The colour bytes of a vertex: R, G, B, A in memory, from an ARGB value.
uint32_t VertexColor(uint32_t argb) {
  // The bytes come out in R, G, B, A order and memcpy keeps that memory order, so the value suits
  // BackgroundVertex::color on any byte order.
  uint8_t bytes[4];
  RGBABytesFromARGB(argb, bytes);
  uint32_t out;
  std::memcpy(&out, bytes, 4);
  return out;
}

// One packed vertex of a background box, matching the kVertexPosition2D and kVertexColor layout;
// the static_assert keeps it at twelve bytes with no padding.
struct BackgroundVertex {
  float x, y;
  uint32_t color;  // bytes R, G, B, A
};
static_assert(sizeof(BackgroundVertex) == 12);

// A box behind a text, in label-local pixels.
struct BackgroundElement {
  math::Vector2f min;
  math::Vector2f max;
  uint32_t fill = 0;
  model::Stroke border;

  // Exact equality; MergeBackground relies on it to find absorbed boxes again when erasing, so
  // identical duplicates are all erased.
  bool operator==(const BackgroundElement& other) const {
    return fill == other.fill && border == other.border && min.x == other.min.x &&
           min.y == other.min.y && max.x == other.max.x && max.y == other.max.y;
  }
  // Closed intervals: boxes sharing only an edge or a corner touch, so a box ending at x = 40
  // merges with one starting at x = 40.
  bool Touches(const BackgroundElement& other) const {
    return min.x <= other.max.x && min.y <= other.max.y && other.min.x <= max.x &&
           other.min.y <= max.y;
  }
};

// Adds the box, absorbing every box of the same look that it touches.
void MergeBackground(BackgroundElement box, std::vector<BackgroundElement>* list) {
  // The box grows as it absorbs, so each later entry is tested against the union so far, not
  // against the original box.
  std::vector<BackgroundElement> absorbed;
  for (const BackgroundElement& e : *list) {
    if (e.fill == box.fill && e.border == box.border && box.Touches(e)) {
      // For example {0, 0}-{40, 20} absorbing {40, 0}-{80, 20} becomes {0, 0}-{80, 20}.
      box.min = {std::min(box.min.x, e.min.x), std::min(box.min.y, e.min.y)};
      box.max = {std::max(box.max.x, e.max.x), std::max(box.max.y, e.max.y)};
      absorbed.push_back(e);
    }
  }
  std::erase_if(*list, [&](const BackgroundElement& e) {
    return std::find(absorbed.begin(), absorbed.end(), e) != absorbed.end();
  });
  list->push_back(std::move(box));
}

// Colours are ARGB, so only a colour with a nonzero alpha byte compares greater than this.
constexpr uint32_t kMinimumVisibleColor = 0x00FFFFFFu;

}  // namespace

// Returns the secondary group's origin relative to the primary's centre. Positions are first found
// from the primary's corner at {0, 0}, with larger y above, since kAttachAbove sets y = h.
// Example: primary 40 by 20, secondary 60 by 10, kAttachBelow centred gives x = -10, y = -10,
// returned as {-30, -20}.
math::Vector2f GLPointLabel::SecondaryOrigin(const GLLabelGroup& primary,
                                             const GLLabelGroup& secondary,
                                             const LabelPosition& position) {
  const float w = primary.width();
  const float h = primary.height();
  const float sw = secondary.width();
  const float sh = secondary.height();
  const float unit = static_cast<float>(kLabelOffsetUnit);
  float x = 0, y = 0;
  // For above and below: centre lines up the middles, right aligns the right edges and then shifts
  // one unit outward, left starts one unit to the left; any other value gives 0.
  auto by_justification = [&] {
    switch (position.justification) {
      case GLLabelGroup::kJustifyCenter:
        return w / 2 - sw / 2;
      case GLLabelGroup::kJustifyRight:
        return w + unit - sw;
      case GLLabelGroup::kJustifyLeft:
        return -unit;
    }
    return 0.0f;
  };
  // Side and corner attachments set the secondary flush against the primary with no gap.
  switch (position.attachment) {
    case kAttachCentered:
      x = w / 2 - sw / 2;
      y = h / 2 - sh / 2;
      break;
    case kAttachAbove:
      x = by_justification();
      y = h;
      break;
    case kAttachRight:
      x = w;
      y = h / 2 - sh / 2;
      break;
    case kAttachBelow:
      x = by_justification();
      y = -sh;
      break;
    case kAttachLeft:
      x = -sw;
      y = h / 2 - sh / 2;
      break;
    case kAttachBelowRight:
      x = w;
      y = -sh;
      break;
    case kAttachBelowLeft:
      x = -sw;
      y = -sh;
      break;
    case kAttachAboveRight:
      x = w;
      y = h;
      break;
    case kAttachAboveLeft:
      x = -sw;
      y = h;
      break;
  }
  // Moves from the primary's corner to its centre, the frame Update uses for the primary's {-w /
  // 2, -h / 2} origin.
  return {x - w / 2, y - h / 2};
}

// Rebuilds all drawables from the groups. Background entities still in the renderer must already
// be removed, as PrepareToDraw does, because the list is cleared here.
void GLPointLabel::Update(bool immediate, float text_scale) {
  if (!rendering_copy_) return;
  background_entities_.clear();
  icons_.ClearSprites();
  texts_.clear();
  glyphs_pending_ = false;

  const float w = primary_group_ ? primary_group_->width() : 0;
  const float h = primary_group_ ? primary_group_->height() : 0;
  // A pinned search result or ad draws only its secondary group.
  const bool only_secondary = pinned_ && (IsSearchResult() || IsAd());
  if (primary_group_ && !only_secondary) {
    AddEntitiesForGroup(primary_group_.get(), {-w / 2, -h / 2}, immediate, text_scale);
  }
  // The secondary's place derives from the primary's size, so without a primary it is not drawn.
  if (secondary_group_ && secondary_visible_ && primary_group_) {
    AddEntitiesForGroup(secondary_group_.get(),
                        SecondaryOrigin(*primary_group_, *secondary_group_, secondary_position_),
                        immediate, text_scale);
  }
  if (text_group_) text_group_->set_gl_texts(texts_);
}

// Adds a sprite or a styled text for each placed element and collects text boxes, merging touching
// boxes of the same look within this group only.
void GLPointLabel::AddEntitiesForGroup(const GLLabelGroup* group, const math::Vector2f& origin,
                                       bool immediate, float text_scale) {
  std::vector<BackgroundElement> backgrounds;
  ForEachPlacedElement(*group, [&](const GLLabelGroupElement& element, float x, float y) {
    const GLLabelGroupElement::ElementType type = element.element_type();
    const float p = element.GetPadding();
    const float c = element.GetContentHeight();
    if (type == GLLabelGroupElement::kElementIcon) {
      AddSpriteForIcon({std::round(x + p + origin.x), std::round(y - c + origin.y)},
                       static_cast<const GLLabelGroupElementIcon*>(&element));
    } else if (type == GLLabelGroupElement::kElementText) {
      const auto* text_element = static_cast<const GLLabelGroupElementText*>(&element);
      base::reffed_ptr<GLModelStyledText> text =
          AddText({std::round(origin.x + x + p), std::round(y - c / 2 + origin.y)}, text_scale,
                  text_element);
      text->UpdateRenderableDataIfNecessary(immediate);
      const model::Stroke& outline = text_element->box_outline();
      // A box needs either a fill with visible alpha or an outline with width.
      if (text_element->box_fill_color() > kMinimumVisibleColor || outline.width_ > 0) {
        // Without all glyphs the box waits; glyphs_pending_ makes PrepareToDraw rebuild once they
        // load.
        if (text->HasLoadedAllGlyphs()) {
          const float b = outline.width_;
          const float left = std::round(x + origin.x);
          const float box_top = std::round(y + p + origin.y);
          // The right edge is rounded as the next element's left edge is, so that the boxes of
          // neighbouring texts meet exactly and merge; with the fractional text width added to
          // a rounded left edge they could miss each other by a sliver.
          const float right = std::round(x + origin.x + element.GetElementWidth()) - b;
          // Vertically the box covers the content plus padding on both sides, widened by the
          // border. For example y = 10, p = 2, c = 12, b = 1 and a zero origin give box_top = 12,
          // min.y = -5 and max.y = 13, a height of 18 = c + 2p + 2b.
          MergeBackground({{left - b, box_top - (2 * p + c + b)},
                           {right, box_top + b},
                           text_element->box_fill_color(),
                           outline},
                          &backgrounds);
        } else {
          glyphs_pending_ = true;
        }
      }
    }
  });
  for (const BackgroundElement& box : backgrounds) {
    AddBackgroundEntity(box.min, box.max, box.fill, box.border);
  }
}

// Without a background pass no entity is built.
void GLPointLabel::AddBackgroundEntity(const math::Vector2f& min, const math::Vector2f& max,
                                       uint32_t color, const model::Stroke& border) {
  if (background_pass_ == nullptr) return;
  const uint32_t fill = VertexColor(color);
  const float w = border.width_;
  std::vector<BackgroundVertex> vertices;
  std::vector<unsigned short> indices;
  // The colours are compared as ARGB; with no distinct border, two triangles cover the box.
  if (w == 0 || border.color_ == color) {
    vertices = {{min.x, max.y, fill}, {min.x, min.y, fill}, {max.x, max.y, fill},
                {max.x, min.y, fill}};
    indices = {0, 1, 2, 3, 2, 1};
  } else {
    // Vertices 0-3 are the inner rectangle in the fill colour, 4-7 the same corners in the border
    // colour, and 8-11 the outer rectangle. Six indices fill the inside and twenty-four make the
    // border ring's eight triangles; the separate copies keep the fill colour out of the border.
    const uint32_t edge = VertexColor(border.color_);
    const math::Vector2f inner[4] = {
        {min.x + w, max.y - w}, {min.x + w, min.y + w}, {max.x - w, max.y - w},
        {max.x - w, min.y + w}};
    const math::Vector2f outer[4] = {{min.x, max.y}, {min.x, min.y}, {max.x, max.y},
                                     {max.x, min.y}};
    for (const auto& p : inner) vertices.push_back({p.x, p.y, fill});
    for (const auto& p : inner) vertices.push_back({p.x, p.y, edge});
    for (const auto& p : outer) vertices.push_back({p.x, p.y, edge});
    indices = {0, 1, 2, 3, 2, 1, 4,  8, 5, 8, 9, 5, 9, 7, 5, 9, 11, 7,
               11, 10, 7, 7, 10, 6, 6, 10, 4, 4, 10, 8};
  }
  const std::string name = StringValue() + "(background)";
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(
      base::MakeReffed<renderer::InterleavedVertexData>(
          vertices, indices,
          renderer::InterleavedVertexData::kVertexPosition2D |
              renderer::InterleavedVertexData::kVertexColor,
          GL_TRIANGLES, name),
      background_pass_);
  // UpdateAlphas later finds this AlphaShaderState on the background pass.
  entity->SetState(base::MakeReffed<renderer::DefaultAlphaShaderState>(), background_pass_);
  entity->SetState(base::MakeReffed<renderer::BlendState>(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                   background_pass_);
  entity->set_name(name);
  background_entities_.push_back(std::move(entity));
}

base::reffed_ptr<GLModelStyledText> GLPointLabel::AddText(const math::Vector2f& position,
                                                          float text_scale,
                                                          const GLLabelGroupElementText* element) {
  auto text =
      base::MakeReffed<GLModelStyledText>(atlases() ? atlases()->glyph_cache() : nullptr,
                                          element->style());
  // A one-unit horizontal segment gives the start point and a left-to-right direction.
  text->set_baseline({position, {position.x + 1, position.y}});
  text->set_y_offset(element->centerline_baseline_offset());
  text->set_scale(1.0f);
  const KRVModelStyle* style = element->style().get();
  text->set_color(LabelStyler::POILabelTextColor(style, draw_mode(), pinned_, IsAd(),
                                                 spotlight_styler_));
  text->set_outline_color(LabelStyler::OutlineColor(style, draw_mode()));
  // The font first: a new font would mark the text as needing a new line.
  text->set_font(element->font());
  text->set_ct_line(element->line());
  // Scaled by the render scale Update passes; with no style there is no outline.
  text->set_outline_width(text_scale * (style ? style->textStyle().outline_width_ : 0));
  texts_.push_back(text);
  return text;
}

// Centres the sprite on the element's own centre if it has one, else on the middle of its content
// box measured from the rounded position.
void GLPointLabel::AddSpriteForIcon(const math::Vector2f& position,
                                    const GLLabelGroupElementIcon* element) {
  const math::Vector2f center =
      element->has_center()
          ? element->center()
          : math::Vector2f{position.x + element->GetContentWidth() / 2,
                           position.y + element->GetContentHeight() / 2};
  icons_.AddSprite(base::MakeReffed<Sprite>(element->icon(), center, LabelCenter(), false,
                                            icons_.NextSpriteOrdering(*this)));
}

}  // namespace vector
}  // namespace krvcore

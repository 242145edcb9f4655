/*
 * Turns a model label group into rows of measured drawable elements and keeps them current as
 * icons arrive. Construction splits the model elements into rows at line breaks, builds text,
 * icon, blank or placeholder elements, then measures the whole group. Icons come from the icon
 * texture cache, then the resource manager's memory cache, and otherwise are requested, with their
 * keys kept in pending_keys_ and a placeholder in the row. When a fetch completes, the wrapper
 * calls HandleResource, which swaps in icons now at hand, measures again and tells the owner.
 * Clone copies the state for another run loop and looks at the placeholders again at once.
 */
#include "labels/gl_label_group.h"

#include <algorithm>
#include <map>

#include "base/internal_report.h"
#include "base/string_printf.h"
#include "labels/gl_label.h"
#include "labels/gl_label_group_wrapper.h"
#include "labels/label_styler.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/graphics/image.h"
#include "services/server_resource.h"
#include "services/server_resource_manager.h"
#include "tiles/model_style.h"
#include "tiles/model_style_icon.h"
#include "tiles/style_table.h"
#include "vector/layered_icon_util.h"

namespace krvcore {
namespace vector {

namespace {

// A null theme falls back to one default-constructed theme, shared by every call.
const LabelTheme& ThemeOrDefault(const LabelTheme* theme) {
  static const LabelTheme kDefaultTheme;
  return theme != nullptr ? *theme : kDefaultTheme;
}

// 0 is the only two-bit value rejected; callers report it and read it as 0.
bool IsKnownTwoBitValue(uint8_t bits) { return bits >= 1 && bits <= 3; }

}  // namespace

// The low two alignment bits give the justification and the next two the vertical alignment:
// alignment 6 gives justification bits 2 (left, 1) and vertical bits 1 (centred, 0). wrapper_ is
// declared before thread_, so it is handed the thread before thread_ takes it by move.
GLLabelGroup::GLLabelGroup(const model::LabelGroup& group,
                           std::shared_ptr<const KRVStyleTable> style_table, int32_t zoom,
                           LabelType label_type, float scale, const LabelTheme* theme,
                           int32_t min_icon_height, bool text_suppressed,
                           std::shared_ptr<KRVServerResourceManager> resource_manager,
                           base::reffed_ptr<IconTextureCache> icon_cache,
                           std::shared_ptr<platform::RunLoop> thread)
    : justification_(JustificationFromJustificationBits(group.alignment() & 3)),
      vertical_alignment_(VerticalAlignmentFromAlignmentBits((group.alignment() >> 2) & 3)),
      style_table_(std::move(style_table)),
      zoom_(zoom),
      label_type_(label_type),
      scale_(scale),
      theme_(theme),
      min_icon_height_(min_icon_height),
      text_suppressed_(text_suppressed),
      resource_manager_(std::move(resource_manager)),
      icon_cache_(std::move(icon_cache)),
      wrapper_(std::make_shared<KRVGLLabelGroupWrapper>(this, thread)),
      thread_(std::move(thread)) {
  // Rows must exist before CalculateDimensions measures them.
  ConfigureGroupElements(group);
  CalculateDimensions();
}

// The row vectors are copied, so each group can swap its own placeholders while the element
// objects stay shared; pending_keys_ starts empty, so fetches the source started are not tracked
// here.
GLLabelGroup::GLLabelGroup(const GLLabelGroup& other, std::shared_ptr<platform::RunLoop> thread)
    : rows_(other.rows_),
      justification_(other.justification_),
      vertical_alignment_(other.vertical_alignment_),
      width_(other.width_),
      height_(other.height_),
      top_overhang_(other.top_overhang_),
      bottom_overhang_(other.bottom_overhang_),
      style_table_(other.style_table_),
      zoom_(other.zoom_),
      label_type_(other.label_type_),
      scale_(other.scale_),
      theme_(other.theme_),
      min_icon_height_(other.min_icon_height_),
      text_suppressed_(other.text_suppressed_),
      resource_manager_(other.resource_manager_),
      icon_cache_(other.icon_cache_),
      owner_(other.owner_),
      wrapper_(std::make_shared<KRVGLLabelGroupWrapper>(this, thread)),
      thread_(std::move(thread)) {}

GLLabelGroup::~GLLabelGroup() {
  // First, so that a resource arriving from now on finds no group.
  wrapper_->resetLabelGroup();
}

std::unique_ptr<GLLabelGroup> GLLabelGroup::Clone(std::shared_ptr<platform::RunLoop> thread) const {
  std::unique_ptr<GLLabelGroup> copy(new GLLabelGroup(*this, std::move(thread)));
  // The copy has no pending keys, so the scan must be forced to look at each placeholder;
  // dimensions are measured again only when one was swapped.
  if (copy->UpdatePendingIcons(true)) copy->CalculateDimensions();
  return copy;
}

// 1, 2 and 3 map to 0, 1 and 2.
int32_t GLLabelGroup::JustificationFromJustificationBits(uint8_t bits) {
  // Example: bits 3 give 2.
  if (IsKnownTwoBitValue(bits)) return bits - 1;
  KRV_REPORT_ERROR_INTERNAL("unknown justification: %d", static_cast<int>(bits));
  return 0;
}

int32_t GLLabelGroup::VerticalAlignmentFromAlignmentBits(uint8_t bits) {
  if (IsKnownTwoBitValue(bits)) return bits - 1;
  KRV_REPORT_ERROR_INTERNAL("unknown alignment: %d", static_cast<int>(bits));
  return 0;
}

bool GLLabelGroup::IsTextValidForLabel(const std::string& text, const KRVModelStyle* style) {
  // Needs non-empty text, a style and a text colour above 0xFFFFFF, that is, with some bit of its
  // top byte set: 0x00FFFFFF fails and 0x01000000 passes.
  return !text.empty() && style != nullptr && style->textStyle().color_ > 0xFFFFFFu;
}

void GLLabelGroup::ConfigureGroupElements(const model::LabelGroup& group) {
  Row row;
  // element.type is tested as bit flags in the order line break, text, icon, padding, and the
  // first match decides.
  for (const model::LabelElement& element : group.elements()) {
    base::reffed_ptr<GLLabelGroupElement> made;
    if (element.type & model::LabelElement::kLineBreak) {
      // Every line break closes the current row, even an empty one, so two breaks in a row leave
      // an empty row.
      rows_.push_back(std::move(row));
      row.clear();
      continue;
    } else if (element.type & model::LabelElement::kText) {
      if (text_suppressed_) continue;
      std::shared_ptr<const KRVModelStyle> style =
          style_table_ ? style_table_->styleForStylingID(element.style_id, zoom_) : nullptr;
      made = CreateGLLabelGroupForText(element, style);
    } else if (element.type & model::LabelElement::kIcon) {
      if (auto icon = element.IconWithStyleTable(style_table_.get(), zoom_)) {
        made = CreateGLLabelGroupForIcon(icon);
      }
    } else if (element.type & model::LabelElement::kPadding) {
      made = CreateGLLabelGroupForBlank(element);
    }
    // Elements that could not be made, such as invalid text or a missing icon, are dropped.
    if (made) row.push_back(std::move(made));
  }
  // A trailing row is kept only when it has elements, so a final line break adds no empty row.
  if (!row.empty()) rows_.push_back(std::move(row));
}

base::reffed_ptr<GLLabelGroupElement> GLLabelGroup::CreateGLLabelGroupForText(
    const model::LabelElement& element, const std::shared_ptr<const KRVModelStyle>& style) {
  if (!IsTextValidForLabel(element.text, style.get())) return nullptr;
  // A text box with a box icon becomes one composited icon holding the text.
  if (style->hasTextBoxStyle() && style->textBoxStyle().box_icon_) {
    return CreateGLLabelGroupForTextBox(element.text, style);
  }
  const float font_size = LabelStyler::POILabelTextSize(style.get(), ThemeOrDefault(theme_), scale_);
  // The scaled outline width becomes the padding on each side: outline 1.5 at scale 2 gives 3.
  const float padding = style->textStyle().outline_width_ * scale_;
  return base::MakeReffed<GLLabelGroupElementText>(element.text, font_size, style,
                                                   GetTextElementFont(style.get()), padding);
}

base::reffed_ptr<GLLabelGroupElement> GLLabelGroup::CreateGLLabelGroupForTextBox(
    const std::string& text, const std::shared_ptr<const KRVModelStyle>& style) {
  const std::shared_ptr<KRVModelStyleIcon>& box_icon = style->textBoxStyle().box_icon_;
  if (!box_icon || box_icon->layers().empty()) return nullptr;
  // The composite is keyed by its layers and the text, so each distinct text gets its own atlas
  // icon.
  if (auto icon = FetchLayeredIcon(*box_icon, text, style.get())) {
    return base::MakeReffed<GLLabelGroupElementIcon>(std::move(icon));
  }
  // A 25 x 25 placeholder keeps the text and style so UpdatePendingIcons can try the composite
  // again.
  return base::MakeReffed<GLLabelGroupElementPendingTextBox>(text, style);
}

base::reffed_ptr<GLLabelGroupElement> GLLabelGroup::CreateGLLabelGroupForIcon(
    const std::shared_ptr<const KRVModelStyleIcon>& icon) {
  if (!icon || icon->layers().empty()) return nullptr;
  // Icons needing composition take the layered path with no text and no style; the others must be
  // a single layer.
  base::reffed_ptr<TextureAtlasIcon> fetched =
      icon->needsComposition() ? FetchLayeredIcon(*icon, std::string(), nullptr)
                               : FetchNonLayeredIcon(*icon);
  if (fetched) return base::MakeReffed<GLLabelGroupElementIcon>(std::move(fetched));
  return base::MakeReffed<GLLabelGroupElementPendingIcon>(icon);
}

// A padding of 3.7 gives a gap of 3.0, because the cast to int32_t truncates toward zero.
base::reffed_ptr<GLLabelGroupElement> GLLabelGroup::CreateGLLabelGroupForBlank(
    const model::LabelElement& element) {
  // Whole pixels, and the render scale does not apply.
  return base::MakeReffed<GLLabelGroupElementBlank>(
      static_cast<float>(static_cast<int32_t>(element.padding)));
}

int32_t GLLabelGroup::GetTextElementFont(const KRVModelStyle* style) const {
  const LabelTheme& theme = ThemeOrDefault(theme_);
  switch (label_type_) {
    case kLabelTypePoint:
      return LabelStyler::LineLabelFont(style, theme);
    case kLabelTypeLine:
      return LabelStyler::POILabelFont(style, theme);
  }
  // Any other label type gives font 0.
  return 0;
}

std::string GLLabelGroup::GetModelIconCacheKey(const KRVModelStyleIcon& icon,
                                               const std::string& text) {
  // Only layered icons have keys; an icon without layers fails this fatal check.
  KRV_FATAL_CHECK_TEXT(!icon.layers().empty(), "model_icon.layers.count > 0",
                       "cacheKey is only available to layered icons.");
  std::string key = "cachekey://";
  bool first = true;
  for (const auto& layer : icon.layers()) {
    if (!first) key += ",";
    first = false;
    // The layer's identifier is its URL or a fingerprint of its pixels, never an address that
    // a later image could reuse.
    key += "(" + layer->identifier().value_or(std::string());
    if (layer->highlightColorRGB() != kKRVModelStyleIconLayer_NoHighlight) {
      key += utils::krvutils::KRVx_StringPrintf(",highlightRGB:%06x", layer->highlightColorRGB());
    }
    if (layer->colorFilterARGB() != kKRVModelStyleIconLayer_NoFilter) {
      key += utils::krvutils::KRVx_StringPrintf(",filterARGB:%08x", layer->colorFilterARGB());
    }
    key += ")";
  }
  if (!text.empty()) key += ",text:" + text;
  return key;
}

float GLLabelGroup::IconScale(const KRVModelStyleIcon& icon) const {
  const LabelTheme& theme = ThemeOrDefault(theme_);
  // Road shields and other icons take different theme scales: factor 1, theme scale 0.8 and render
  // scale 2 give 1.6.
  return icon.iconScaleFactor() *
         (icon.isRoadShield() ? theme.road_shield_icon_scale : theme.other_icon_scale) * scale_;
}

std::function<void(std::shared_ptr<KRVServerResource>)> GLLabelGroup::ResourceCallback() const {
  // The callback holds the wrapper weakly, so a fetch finishing after the wrapper is freed does
  // nothing; otherwise it goes through the wrapper, whose group pointer the destructor clears.
  std::weak_ptr<KRVGLLabelGroupWrapper> weak = wrapper_;
  return [weak](std::shared_ptr<KRVServerResource> resource) {
    if (auto wrapper = weak.lock()) wrapper->handleResource(std::move(resource));
  };
}

base::reffed_ptr<TextureAtlasIcon> GLLabelGroup::FetchLayeredIcon(const KRVModelStyleIcon& icon,
                                                                  const std::string& text,
                                                                  const KRVModelStyle* style) {
  using ImagePtr = KRVLayeredIconUtil::ImagePtr;
  // Lookup order: atlas cache by key, then the resource manager's memory cache, then a request.
  const std::string key = GetModelIconCacheKey(icon, text);
  if (icon_cache_) {
    if (auto cached = icon_cache_->IconForName(key)) return cached;
  }
  std::shared_ptr<KRVServerResource> resource =
      resource_manager_ ? resource_manager_->resourceFromMemCacheForKey(key) : nullptr;
  ImagePtr image = resource && resource->isValid() ? resource->image() : nullptr;
  // A stale resource's image is still used now while a fresh one is requested.
  const bool stale = resource && resource_manager_->isResourceStale(*resource);
  if (!image || stale) {
    // Layers with their own image need no download; the rest give URLs, while the colour lists
    // hold one entry for every layer.
    std::map<std::string, ImagePtr> own_images;
    std::vector<std::string> urls;
    std::vector<uint32_t> highlights;
    std::vector<uint32_t> filters;
    for (const auto& layer : icon.layers()) {
      if (layer->image()) {
        own_images[layer->identifier().value_or(std::string())] = layer->image();
      } else if (!layer->URLString().empty()) {
        urls.push_back(layer->URLString());
      }
      highlights.push_back(layer->highlightColorRGB());
      filters.push_back(layer->colorFilterARGB());
    }
    const auto layers = icon.layers();
    const std::optional<model::TextStyle> text_style =
        style ? std::optional<model::TextStyle>(style->textStyle()) : std::nullopt;
    const float text_scale = static_cast<float>(icon.scaleDownFactor());
    // Everything is captured by value, so the composite does not depend on this call's locals if
    // it runs after the call returns.
    auto composite = [layers, text, text_style, text_scale, highlights, filters](
                         const std::map<std::string, ImagePtr>& downloaded) -> ImagePtr {
      std::vector<ImagePtr> images;
      for (const auto& layer : layers) {
        if (layer->image()) {
          images.push_back(layer->image());
        } else if (auto found = downloaded.find(layer->URLString()); found != downloaded.end()) {
          images.push_back(found->second);
        }
      }
      if (text.empty()) {
        return KRVLayeredIconUtil::compositeIconLayers(images, highlights, filters);
      }
      return KRVLayeredIconUtil::imageForText(text, text_style.value_or(model::TextStyle()),
                                              text_scale, images, highlights, filters);
    };
    // Requests only when some layer needs a download and there is no resource or it is stale; the
    // key goes into pending_keys_ for HandleResource.
    if (!urls.empty() && (!resource || stale) && resource_manager_) {
      pending_keys_.insert(key);
      resource_manager_->requestLayeredResourceWithKey(key, urls, composite,
                                                       platform::DispatchQueue::main(),
                                                       ResourceCallback());
    }
    // With no usable cached image but every layer holding its own image, the composite runs now
    // with no downloads.
    if (!image && own_images.size() == icon.layers().size()) image = composite({});
    // Null makes the caller show a placeholder.
    if (!image) return nullptr;
  }
  // Without an icon cache nothing is returned, even when an image exists.
  if (!icon_cache_) return nullptr;
  // Stored under the key, so the next lookup at the top hits.
  return icon_cache_->AddIconForName(key, *image, IconScale(icon));
}

base::reffed_ptr<TextureAtlasIcon> GLLabelGroup::FetchNonLayeredIcon(
    const KRVModelStyleIcon& icon) {
  // Only a single layer with an identifier is fetched this way; the identifier serves as both
  // atlas name and memory-cache key.
  if (icon.layers().size() != 1) return nullptr;
  const KRVModelStyleIconLayer& layer = *icon.layers().front();
  const std::optional<std::string> identifier = layer.identifier();
  if (!identifier) return nullptr;
  if (icon_cache_) {
    if (auto cached = icon_cache_->IconForName(*identifier)) return cached;
  }
  std::shared_ptr<const platform::Image> image = layer.image();
  if (!image && resource_manager_) {
    auto resource = resource_manager_->resourceFromMemCacheForKey(*identifier);
    if (resource && resource->isValid()) image = resource->image();
    // As in the layered path, a stale image is used while a refresh is requested.
    if (!resource || resource_manager_->isResourceStale(*resource)) {
      pending_keys_.insert(*identifier);
      resource_manager_->requestResourceWithURLString(
          layer.URLString(), platform::DispatchQueue::main(), ResourceCallback());
    }
  }
  if (!image || !icon_cache_) return nullptr;
  return icon_cache_->AddIconForName(*identifier, *image, IconScale(icon));
}

bool GLLabelGroup::UpdatePendingIcons(bool force) {
  // force makes the scan run even with no pending keys, as Clone needs.
  if (!force && pending_keys_.empty()) return false;
  bool changed = false;
  for (Row& row : rows_) {
    for (base::reffed_ptr<GLLabelGroupElement>& element : row) {
      base::reffed_ptr<GLLabelGroupElement> rebuilt;
      // Each placeholder is rebuilt by the create method that made it, which checks the atlas and
      // memory caches again and can request again on a miss.
      if (element->element_type() == GLLabelGroupElement::kElementPendingIcon) {
        rebuilt = CreateGLLabelGroupForIcon(
            static_cast<const GLLabelGroupElementPendingIcon&>(*element).icon());
      } else if (element->element_type() == GLLabelGroupElement::kElementPendingTextBox) {
        const auto& box = static_cast<const GLLabelGroupElementPendingTextBox&>(*element);
        rebuilt = CreateGLLabelGroupForTextBox(box.text(), box.style());
      } else {
        continue;
      }
      // A rebuild that is null or still pending leaves the old placeholder in place.
      if (rebuilt && !rebuilt->IsPending()) {
        // Only this group's row vector changes; a clone sharing the old element keeps it.
        element = std::move(rebuilt);
        changed = true;
      }
    }
  }
  return changed;
}

void GLLabelGroup::HandleResource(const std::shared_ptr<KRVServerResource>& resource) {
  // Dimensions and owner change only when a placeholder was swapped.
  if (UpdatePendingIcons(false)) {
    CalculateDimensions();
    if (owner_ != nullptr) owner_->LabelGroupHasLoadedIcons();
  }
  // The key is erased after the scan, so the last outstanding fetch still finds pending_keys_
  // non-empty and gets its scan.
  if (resource) pending_keys_.erase(resource->URLString());
}

bool GLLabelGroup::HasPendingIcons() const { return !pending_keys_.empty(); }

void GLLabelGroup::CalculateDimensions() {
  width_ = height_ = top_overhang_ = bottom_overhang_ = 0;
  // No rows gives a 0 x 0 group.
  if (rows_.empty()) return;
  struct RowMeasure {
    float content = 0;  // largest content height
    float element = 0;  // largest element height
    float frame = 0;    // largest padding + border
  };
  std::vector<RowMeasure> measures;
  float base_height = 0;
  // Width is the widest row; base height stacks each row's tallest content, leaving padding and
  // borders out.
  for (const Row& row : rows_) {
    float row_width = 0;
    RowMeasure m;
    for (const auto& element : row) {
      row_width += element->GetElementWidth();
      m.content = std::max(m.content, element->GetContentHeight());
      m.element = std::max(m.element, element->GetElementHeight());
      m.frame = std::max(m.frame, element->GetPadding() + element->GetBorderWidth());
    }
    width_ = std::max(width_, row_width);
    base_height += m.content;
    measures.push_back(m);
  }
  const RowMeasure& first = measures.front();
  const RowMeasure& last = measures.back();
  // Only the first and last rows add overhang: centred splits each row's excess of element over
  // content, top adds the frame above and the excess below, bottom the reverse. Any other value
  // leaves both at 0.
  switch (vertical_alignment_) {
    case kAlignCenter:
      // Example: content 20 in an element 30 high leaves 5 above.
      top_overhang_ = std::max(0.0f, first.element / 2 - first.content / 2);
      bottom_overhang_ = std::max(0.0f, last.element / 2 - last.content / 2);
      break;
    // Example: content 14, padding 3 and border 1 give element 22 and frame 4, so top 4, bottom 8
    // and height 14 + 4 + 8 = 26.
    case kAlignTop:
      top_overhang_ = first.frame;
      bottom_overhang_ = std::max(0.0f, last.element - last.content);
      break;
    case kAlignBottom:
      top_overhang_ = std::max(0.0f, first.element - first.content);
      bottom_overhang_ = last.frame;
      break;
  }
  height_ = base_height + top_overhang_ + bottom_overhang_;
}

// Example: a row with text Main St and an icon gives [Main St GLLabelGroupElementIcon ].
std::string GLLabelGroup::StringValue() const {
  std::string out;
  for (const Row& row : rows_) {
    out += "[";
    for (const auto& element : row) out += element->StringValue() + " ";
    out += "]";
  }
  return out;
}

}  // namespace vector
}  // namespace krvcore

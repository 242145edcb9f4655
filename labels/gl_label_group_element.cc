/*
 * Measures a text element once, at construction. A text-box style supplies the fill colour and
 * outline, plus extra padding when the fill is visible; then the label font is made and the text
 * shaped into one line with tracking. Width, height and the baseline offset come from the line's
 * typographic bounds; a missing font or line leaves them 0 and line_ null.
 */
#include "labels/gl_label_group_element.h"

#include "labels/label_font.h"
#include "tiles/model_style.h"

namespace krvcore {
namespace vector {

namespace {

// A box is filled when its fill colour has any alpha.
constexpr uint32_t kMinimumVisibleFill = 0x01000000u;
// Added to the padding on each side, so a filled box grows by 4 in width and height.
constexpr float kFilledBoxExtraPadding = 2.0f;

}  // namespace

GLLabelGroupElementText::GLLabelGroupElementText(std::string text, float font_size,
                                                 std::shared_ptr<const KRVModelStyle> style,
                                                 int32_t font_type, float padding)
    : text_(std::move(text)),
      font_size_(font_size),
      style_(std::move(style)),
      font_type_(font_type),
      padding_(padding) {
  const bool has_text_style = style_ && style_->hasTextStyle();
  if (style_ && style_->hasTextBoxStyle()) {
    const model::TextBoxStyle& box = style_->textBoxStyle();
    box_fill_color_ = box.fill_color_;
    box_outline_ = box.stroke_;
    if (box.fill_color_ >= kMinimumVisibleFill) padding_ += kFilledBoxExtraPadding;
  }
  font_ = CreateCTFontForLabelFont(font_type_, font_size_);
  if (!font_) return;
  const float tracking = has_text_style ? font_size_ * style_->textStyle().tracking_ratio_ : 0;
  std::optional<text::TextLine> line = text::CreateCTLine(text_, *font_, tracking);
  if (!line) return;
  const text::TypographicBounds& bounds = line->bounds;
  const float leading_ratio = has_text_style ? style_->textStyle().leading_ratio_ : 1.0f;
  content_width_ = bounds.width;
  // Example: ascent 10, descent 3 and leading ratio 1.2 give 15.6.
  content_height_ = (bounds.ascent + bounds.descent) * leading_ratio;
  centerline_baseline_offset_ = text::GetCenterlineBaselineOffset(bounds);
  line_ = std::make_shared<const text::TextLine>(std::move(*line));
}

}  // namespace vector
}  // namespace krvcore

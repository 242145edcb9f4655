#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/text_line.h"
#include "labels/texture_atlas_icon.h"
#include "model/vector2f.h"
#include "platform/text/text_drawing.h"
#include "tiles/model_style_stroke.h"

class KRVModelStyle;
class KRVModelStyleIcon;

namespace krvcore {
namespace vector {

// One element of a row of a label group: an icon, a run of text, a blank gap or a placeholder
// for an icon still being fetched. Measured once when made; shared between a group and its
// clones, so never changed afterwards.
class GLLabelGroupElement : public base::ReferenceCounted {
 public:
  enum ElementType : int32_t {
    kElementText = 0,
    kElementIcon = 1,
    kElementPendingIcon = 2,
    kElementPendingTextBox = 3,
    kElementBlank = 4,
  };

  virtual ElementType element_type() const = 0;
  virtual float GetContentWidth() const = 0;
  virtual float GetContentHeight() const = 0;
  virtual float GetBorderWidth() const { return 0; }
  virtual float GetPadding() const { return 0; }
  virtual std::string StringValue() const = 0;

  float GetElementWidth() const { return GetContentWidth() + 2 * GetPadding() + 2 * GetBorderWidth(); }
  float GetElementHeight() const {
    return GetContentHeight() + 2 * GetPadding() + 2 * GetBorderWidth();
  }
  bool IsPending() const {
    return element_type() == kElementPendingIcon || element_type() == kElementPendingTextBox;
  }

 protected:
  ~GLLabelGroupElement() override = default;
};

// A run of text laid out as one line in a label font.
class GLLabelGroupElementText : public GLLabelGroupElement {
 public:
  // Without a font for the type, or for text that cannot be shaped, the line is empty and
  // measures 0 wide.
  GLLabelGroupElementText(std::string text, float font_size,
                          std::shared_ptr<const KRVModelStyle> style, int32_t font_type,
                          float padding);

  ElementType element_type() const override { return kElementText; }
  float GetContentWidth() const override { return content_width_; }
  float GetContentHeight() const override { return content_height_; }
  float GetBorderWidth() const override { return box_outline_.width_; }
  float GetPadding() const override { return padding_; }
  std::string StringValue() const override { return text_; }

  const std::string& text() const { return text_; }
  float font_size() const { return font_size_; }
  const std::shared_ptr<const KRVModelStyle>& style() const { return style_; }
  int32_t font_type() const { return font_type_; }
  uint32_t box_fill_color() const { return box_fill_color_; }
  const model::Stroke& box_outline() const { return box_outline_; }
  const std::optional<platform::TextFont>& font() const { return font_; }
  // Null when the text could not be laid out.
  const std::shared_ptr<const text::TextLine>& line() const { return line_; }
  float centerline_baseline_offset() const { return centerline_baseline_offset_; }

 protected:
  ~GLLabelGroupElementText() override = default;

 private:
  const std::string text_;
  const float font_size_;
  const std::shared_ptr<const KRVModelStyle> style_;
  const int32_t font_type_;
  float content_width_ = 0;
  float content_height_ = 0;
  float padding_;
  uint32_t box_fill_color_ = 0;
  model::Stroke box_outline_;
  std::optional<platform::TextFont> font_;
  std::shared_ptr<const text::TextLine> line_;
  float centerline_baseline_offset_ = 0;
};

// An icon in an icon atlas, optionally placed at a fixed centre by its label.
class GLLabelGroupElementIcon : public GLLabelGroupElement {
 public:
  explicit GLLabelGroupElementIcon(base::reffed_ptr<TextureAtlasIcon> icon)
      : icon_(std::move(icon)) {}
  GLLabelGroupElementIcon(base::reffed_ptr<TextureAtlasIcon> icon, math::Vector2f center)
      : icon_(std::move(icon)), center_(center), has_center_(true) {}

  ElementType element_type() const override { return kElementIcon; }
  float GetContentWidth() const override { return static_cast<float>(icon_->width()); }
  float GetContentHeight() const override { return static_cast<float>(icon_->height()); }
  std::string StringValue() const override { return "GLLabelGroupElementIcon"; }

  const base::reffed_ptr<TextureAtlasIcon>& icon() const { return icon_; }
  bool has_center() const { return has_center_; }
  math::Vector2f center() const { return center_; }

 protected:
  ~GLLabelGroupElementIcon() override = default;

 private:
  const base::reffed_ptr<TextureAtlasIcon> icon_;
  const math::Vector2f center_;
  const bool has_center_ = false;
};

// The size of an icon not at hand yet, so that the group's layout stays put when it arrives.
inline constexpr float kPendingElementSize = 25.0f;

class GLLabelGroupElementPendingIcon : public GLLabelGroupElement {
 public:
  explicit GLLabelGroupElementPendingIcon(std::shared_ptr<const KRVModelStyleIcon> icon)
      : icon_(std::move(icon)) {}

  ElementType element_type() const override { return kElementPendingIcon; }
  float GetContentWidth() const override { return kPendingElementSize; }
  float GetContentHeight() const override { return kPendingElementSize; }
  std::string StringValue() const override { return "GLLabelGroupElementPendingIcon"; }
  const std::shared_ptr<const KRVModelStyleIcon>& icon() const { return icon_; }

 protected:
  ~GLLabelGroupElementPendingIcon() override = default;

 private:
  const std::shared_ptr<const KRVModelStyleIcon> icon_;
};

class GLLabelGroupElementPendingTextBox : public GLLabelGroupElement {
 public:
  GLLabelGroupElementPendingTextBox(std::string text, std::shared_ptr<const KRVModelStyle> style)
      : text_(std::move(text)), style_(std::move(style)) {}

  ElementType element_type() const override { return kElementPendingTextBox; }
  float GetContentWidth() const override { return kPendingElementSize; }
  float GetContentHeight() const override { return kPendingElementSize; }
  std::string StringValue() const override { return "GLLabelGroupElementPendingTextBox"; }
  const std::string& text() const { return text_; }
  const std::shared_ptr<const KRVModelStyle>& style() const { return style_; }

 protected:
  ~GLLabelGroupElementPendingTextBox() override = default;

 private:
  const std::string text_;
  const std::shared_ptr<const KRVModelStyle> style_;
};

// A fixed horizontal gap of whole pixels.
class GLLabelGroupElementBlank : public GLLabelGroupElement {
 public:
  explicit GLLabelGroupElementBlank(float width) : width_(width) {}

  ElementType element_type() const override { return kElementBlank; }
  float GetContentWidth() const override { return width_; }
  float GetContentHeight() const override { return 0; }
  std::string StringValue() const override { return "GLLabelGroupElementBlank"; }

 protected:
  ~GLLabelGroupElementBlank() override = default;

 private:
  const float width_;
};

}  // namespace vector
}  // namespace krvcore

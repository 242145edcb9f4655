#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/color_object.h"
#include "platform/graphics/geometry.h"
#include "platform/text/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_cell_object.h"
#include "uikit/content_view.h"
#include "uikit/text_content_view_object.h"
#include "uikit/utilities.h"

class KRVx_ZOVTextContentView;

// A label that lays its superview out again only when its text really changes.
class KRVx_ZOVTextContentViewLabel : public platform::Label {
 public:
  static std::shared_ptr<KRVx_ZOVTextContentViewLabel> create(const platform::Rect& frame = {}) {
    return View::make<KRVx_ZOVTextContentViewLabel>(frame);
  }
  void setText(const std::string& text);
  void setAttributedText(std::vector<platform::TextRun> runs);
};

// The class answers of text content views: defaults a subclass changes by overriding, the
// settings resolved from an object (the object first, the class default otherwise), and the
// measuring a list sizes its rows with before any view exists. One shared instance a class.
class KRVx_ZOVTextContentViewClass : public KRVx_ZOVContentViewClass {
 public:
  static const KRVx_ZOVTextContentViewClass& shared();

  std::string className() const override { return "KRVx_ZOVTextContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override;
  // Text height for the width inside the padding and text insets, plus those insets.
  std::optional<double> heightForObject(const ZOVContentViewObject& object,
                                        double width) const override;

  // Class defaults.
  // The kit resources' card content padding (16 points, 24 on a tablet).
  virtual platform::EdgeInsets padding() const;
  // Body 2 (medium 14) and body 1 (regular 14) of the kit typography.
  virtual platform::TextFont textFont() const;
  virtual platform::TextFont detailTextFont() const;
  virtual double textMinimumScaleFactor() const { return 0; }
  // The smallest size a one-line title shrinks to (0: no shrinking); the subtitle's when
  // measuring heights.
  virtual double minimumTextFontSize() const { return 0; }
  virtual double minimumDetailTextFontSize() const { return 0; }
  // Line limits, 0 unlimited.
  virtual int64_t numberOfTextLines() const { return 1; }
  virtual int64_t numberOfDetailTextLines() const { return 1; }
  virtual platform::LineBreakMode textLineBreakMode() const {
    return platform::LineBreakMode::kTruncatingTail;
  }
  virtual platform::LineBreakMode detailTextLineBreakMode() const {
    return platform::LineBreakMode::kTruncatingTail;
  }
  virtual double verticalDistanceBetweenLabels() const { return 0; }
  // New labels of the class, with a zero frame.
  virtual std::shared_ptr<platform::Label> createTextLabel() const;
  virtual std::shared_ptr<platform::Label> createDetailTextLabel() const;

  // Resolution from an object (which may be missing).
  platform::EdgeInsets paddingFromObject(const ZOVContentViewObject* object) const;
  platform::TextFont textFontFromObject(const ZOVContentViewObject* object) const;
  platform::TextFont detailTextFontFromObject(const ZOVContentViewObject* object) const;
  int64_t numberOfTextLinesFromObject(const ZOVContentViewObject* object) const;
  int64_t numberOfDetailTextLinesFromObject(const ZOVContentViewObject* object) const;
  double verticalDistanceBetweenLabelsFromObject(const ZOVContentViewObject* object) const;
  int64_t contentVerticalAlignmentFromObject(const ZOVContentViewObject* object) const;
  bool enabledFromObject(const ZOVContentViewObject* object) const;
  bool shouldLayoutForRTLSettingFromObject(const ZOVContentViewObject* object) const;
  std::optional<platform::TableCellText> textFromObject(const ZOVContentViewObject* object) const;
  std::optional<platform::TableCellText> detailTextFromObject(
      const ZOVContentViewObject* object) const;
  std::shared_ptr<const platform::Image> imageFromObject(const ZOVContentViewObject* object) const;

  // Measuring.
  // Zero, but for an image at least 1 wide: left = max(padding left + 30, image width) + the
  // object's image margin (10 for other objects).
  virtual platform::EdgeInsets textInsetsFromObject(const ZOVContentViewObject* object) const;
  // Title plus subtitle (plus the gap when both show) for the width, at least the image height.
  virtual double textHeightForObject(const ZOVContentViewObject* object, double width) const;

  // The height of one text in the font within the width, rounded up to a whole point: 0 for
  // missing or empty text; a one-line plain text whose font is above the minimum size shrinks
  // to fit (down to that size, reported in actualFontSize) and is not clamped; otherwise the
  // wrapped height clamped to one line up to numberOfLines lines (no upper bound for 0). The
  // final size, when asked for, is the measured width and unclamped height.
  static double heightOfString(const std::optional<platform::TableCellText>& text,
                               const platform::TextFont& font, int64_t numberOfLines,
                               platform::LineBreakMode mode, double minimumFontSize,
                               double* actualFontSize, double width, platform::Size* finalSize);
  static double heightOfString(const std::optional<platform::TableCellText>& text,
                               const platform::TextFont& font, int64_t numberOfLines,
                               platform::LineBreakMode mode, double minimumFontSize,
                               double* actualFontSize, double width);
};

// A row of a title, a subtitle below it and an optional image in a column at the leading edge,
// inside the card padding. Every setting comes through the view's class answers, so that a
// subclass changes defaults by naming another class. Made through its class's makeView.
class KRVx_ZOVTextContentView : public KRVx_ZOVBaseContentView, public KRVx_ZOVRTLLayoutSetting {
 public:
  explicit KRVx_ZOVTextContentView(const KRVx_ZOVTextContentViewClass& viewClass)
      : class_(&viewClass) {}
  // A view of the class made and set up as initWithFrame does.
  template <typename V = KRVx_ZOVTextContentView>
  static std::shared_ptr<V> make(const KRVx_ZOVTextContentViewClass& viewClass,
                                 const platform::Rect& frame) {
    auto view = View::make<V>(frame, viewClass);
    view->initWithFrame();
    return view;
  }
  static std::shared_ptr<KRVx_ZOVTextContentView> create(const platform::Rect& frame = {}) {
    return make(KRVx_ZOVTextContentViewClass::shared(), frame);
  }

  // The class this view answers to.
  const KRVx_ZOVTextContentViewClass& contentViewClass() const { return *class_; }
  // The shown object when it is a text object.
  std::shared_ptr<KRVx_ZOVTextContentViewObject> textObject() const;

  void updateViewWithObject(const std::shared_ptr<ZOVContentViewObject>& object) override;
  void prepareForReuse() override;
  // Inside a collection view cell, opaque grey label and view backgrounds turn transparent
  // while highlighted, so that the cell's highlight shows.
  void setHighlighted(bool highlighted) override;
  void layoutSubviews() override;

  // The rectangle the two labels share: the bounds inset by the padding and text insets.
  platform::Rect boundsForText() const;
  // Interaction follows the flag; a disabled view carries one white overlay on top.
  void updateStyleWithEnabled(bool enabled);
  // Opaque (alpha within 0.001 of 1) grey colours only.
  static bool shouldTweakBackgroundColor(const std::optional<platform::Color>& color);
  // Whether the labels lay out right to left: the kit's policy and the view's setting.
  bool shouldRelayoutSubviewsForRTL() const;

  // The object's colours, none for other objects.
  virtual std::optional<platform::Color> textColorFromObject(
      const ZOVContentViewObject* object) const;
  virtual std::optional<platform::Color> detailTextColorFromObject(
      const ZOVContentViewObject* object) const;
  virtual std::optional<platform::Color> imageTintColorFromObject(
      const ZOVContentViewObject* object) const;
  bool textLabelIsAttributed() const;
  bool detailTextLabelIsAttributed() const;
  // The labels' texts, attributed when the object's are.
  platform::TableCellText stringForTextLabel() const;
  platform::TableCellText stringForDetailTextLabel() const;

  // Accessibility: the object's, the label from the texts when the object has none.
  std::string accessibilityLabel() const override;
  bool isAccessibilityElement() const override;
  uint64_t accessibilityTraits() const override;
  std::string accessibilityValue() const override;
  std::string accessibilityHint() const override;
  std::string accessibilityLanguage() const override;

  const platform::TextFont& textFont() const { return textFont_; }
  void setTextFont(const platform::TextFont& font) { textFont_ = font; }
  const platform::TextFont& detailTextFont() const { return detailTextFont_; }
  void setDetailTextFont(const platform::TextFont& font) { detailTextFont_ = font; }
  double textMinimumScaleFactor() const { return textMinimumScaleFactor_; }
  void setTextMinimumScaleFactor(double factor) { textMinimumScaleFactor_ = factor; }
  bool shouldLayoutForRTL() const override { return shouldLayoutForRTL_; }
  const std::shared_ptr<platform::Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<platform::Label>& detailTextLabel() const { return detailTextLabel_; }
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::View>& transparentOverlay() const { return transparentOverlay_; }
  void setTransparentOverlay(std::shared_ptr<platform::View> overlay) {
    transparentOverlay_ = std::move(overlay);
  }

 protected:
  // The subviews, as initWithFrame makes them; a subclass adds its own after calling this.
  virtual void initWithFrame();
  // The text view's layout: measures the labels, then places them and runs `then` (where a
  // subclass places its own views and mirrors them when its class is exactly its own), both
  // inside the view's running size animation when there is one.
  void layoutTextSubviews(const std::function<void()>& then);

 private:
  // Runs the block as a view animation of the size animation on the view's layer, with its
  // duration and timing; at once when there is none.
  void runAlongSizeAnimation(const std::function<void()>& block);

  const KRVx_ZOVTextContentViewClass* class_;
  platform::TextFont textFont_;
  platform::TextFont detailTextFont_;
  double textMinimumScaleFactor_ = 0;
  bool shouldLayoutForRTL_ = true;
  std::shared_ptr<platform::Label> textLabel_;
  std::shared_ptr<platform::Label> detailTextLabel_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::View> transparentOverlay_;
  // What the labels show was given as runs.
  bool textAttributed_ = false;
  bool detailTextAttributed_ = false;
};

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "uikit/text_content_view.h"
#include "uikit/text_content_view_object.h"

// A width split by two weights: the left column ⌊l / (l + r) · width⌋, the right the rest;
// both 0 when the weights add up to nothing or less.
struct KRVx_ZOVColumnWidths {
  double left = 0;
  double right = 0;
};
KRVx_ZOVColumnWidths KRVx_ZOVSplitWidthByWeights(double leftWeight, double rightWeight,
                                                 double width);

// The model of a two-column row: the title on the left, the subtitle right-aligned on the right.
// A negative weight leaves the column's weight to the view class. With
// accessibilityLabelIsAllLabels off, the row reads the title as its label and the subtitle as
// its value.
class KRVx_ZOVWeightedValueContentViewObject : public KRVx_ZOVTextContentViewObject {
 public:
  std::string className() const override { return "KRVx_ZOVWeightedValueContentViewObject"; }
  const KRVx_ZOVContentViewClass& contentViewClass() const override;

  bool accessibilityLabelIsAllLabels() const { return allLabels_; }
  void setAccessibilityLabelIsAllLabels(bool all) { allLabels_ = all; }
  double leftTextWeight() const { return leftWeight_; }
  void setLeftTextWeight(double weight) { leftWeight_ = weight; }
  double rightTextWeight() const { return rightWeight_; }
  void setRightTextWeight(double weight) { rightWeight_ = weight; }

 private:
  bool allLabels_ = true;
  double leftWeight_ = -1;
  double rightWeight_ = -1;
};

// The class answers of two-column rows: equal weights, neither column giving up width (a
// subclass may let the title column (1) or the subtitle column (2) grow into width the other's
// text does not need), and rows never lower than the minimum tap dimension.
class KRVx_ZOVWeightedValueContentViewClass : public KRVx_ZOVTextContentViewClass {
 public:
  enum ViewToExpand : int64_t { kExpandNeither = 0, kExpandTitle = 1, kExpandSubtitle = 2 };

  static const KRVx_ZOVWeightedValueContentViewClass& shared();

  std::string className() const override { return "KRVx_ZOVWeightedValueContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override;
  // The taller text plus the padding and text insets, at least 44; 0 when both texts are empty.
  std::optional<double> heightForObject(const ZOVContentViewObject& object,
                                        double width) const override;

  virtual double leftTextWeight() const { return 1.0; }
  virtual double rightTextWeight() const { return 1.0; }
  virtual int64_t viewToExpandIfNecessary() const { return kExpandNeither; }
  // A weighted-value object's own weight when it is not negative, else the class's.
  double leftTextWeightFromObject(const ZOVContentViewObject* object) const;
  double rightTextWeightFromObject(const ZOVContentViewObject* object) const;

  // Each does nothing unless both of its first two out parameters are given.
  void calculateLeftTextMaxWidth(double* left, double* right, const ZOVContentViewObject* object,
                                 double width) const;
  void calculateTextWidth(double* textWidth, double* detailTextWidth,
                          const ZOVContentViewObject* object, double width) const;
  void calculateTextSize(platform::Size* textSize, platform::Size* detailTextSize,
                         double* actualTextFontSize, double* actualDetailTextFontSize,
                         const ZOVContentViewObject* object, double width) const;
};

// A two-column row: the title on the left and the subtitle on the right, each centred
// vertically in its column.
class KRVx_ZOVWeightedValueContentView : public KRVx_ZOVTextContentView {
 public:
  explicit KRVx_ZOVWeightedValueContentView(const KRVx_ZOVTextContentViewClass& viewClass)
      : KRVx_ZOVTextContentView(viewClass) {}
  static std::shared_ptr<KRVx_ZOVWeightedValueContentView> create(
      const platform::Rect& frame = {}) {
    return make<KRVx_ZOVWeightedValueContentView>(KRVx_ZOVWeightedValueContentViewClass::shared(),
                                                  frame);
  }

  void layoutSubviews() override;
  // With the object's accessibilityLabelIsAllLabels off: the title and the subtitle.
  std::string accessibilityLabel() const override;
  std::string accessibilityValue() const override;

 protected:
  // Made through the text view's make, which sets the view up through this.
  friend class KRVx_ZOVTextContentView;
  void initWithFrame() override;

 private:
  // Whether the object asks to be read as a label and a value.
  bool readsAsLabelAndValue() const;
};

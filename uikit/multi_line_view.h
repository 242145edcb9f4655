#pragma once

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "uikit/multi_line_view_line.h"
#include "uikit/multi_line_view_metric.h"
#include "uikit/utilities.h"

// A button that measures itself, multi-line title or not.
class ZOVMultiLineButtonImplementsSizeThatFits {
 public:
  virtual ~ZOVMultiLineButtonImplementsSizeThatFits() = default;
};

// An element inside a line: a view or a metric. Null pointers are skipped.
using KRVx_ZOVMultiLineViewLineElement =
    std::variant<std::shared_ptr<platform::View>, std::shared_ptr<KRVx_ZOVMultiLineViewMetric>>;
using KRVx_ZOVMultiLineViewLineElements = std::vector<KRVx_ZOVMultiLineViewLineElement>;
// An element of the description: a view (a line of its own), a metric (between lines) or a
// line of views and metrics.
using KRVx_ZOVMultiLineViewElement =
    std::variant<std::shared_ptr<platform::View>, std::shared_ptr<KRVx_ZOVMultiLineViewMetric>,
                 KRVx_ZOVMultiLineViewLineElements>;

// Lays out its subviews in horizontal lines, one below the other, from a declarative
// description. One procedure both measures (sizeThatFits) and places (layoutSubviews), so the
// measured size and the layout agree. The views named must already be subviews: the view
// places, sizes and hides them but never adds or removes them. Main thread only.
class KRVx_ZOVMultiLineView : public platform::View, public KRVx_ZOVRTLLayoutSetting {
 public:
  static std::shared_ptr<KRVx_ZOVMultiLineView> create(const platform::Rect& frame = {}) {
    return View::make<KRVx_ZOVMultiLineView>(frame);
  }

  bool debugColorizeSubviews() const { return debugColorizeSubviews_; }
  void setDebugColorizeSubviews(bool colorize) { debugColorizeSubviews_ = colorize; }
  bool ignoreFlexibilityInSizeThatFits() const { return ignoreFlexibilityInSizeThatFits_; }
  void setIgnoreFlexibilityInSizeThatFits(bool ignore) { ignoreFlexibilityInSizeThatFits_ = ignore; }
  bool shouldLayoutForRTL() const override { return shouldLayoutForRTL_; }
  void setShouldLayoutForRTL(bool should) { shouldLayoutForRTL_ = should; }
  bool flattenAccessibilityLabels() const { return flattenAccessibilityLabels_; }
  // YES makes the view one static-text element reading all its views' labels; NO makes it no
  // element.
  void setFlattenAccessibilityLabels(bool flatten);
  const std::vector<KRVx_ZOVMultiLineViewElement>& lines() const { return lines_; }
  void setLines(std::vector<KRVx_ZOVMultiLineViewElement> lines);
  const platform::EdgeInsets& edgeInsets() const { return edgeInsets_; }
  void setEdgeInsets(const platform::EdgeInsets& insets) { edgeInsets_ = insets; }

  platform::Size sizeThatFits(const platform::Size& size) const override {
    return sizeOfContentsWithSize(size, false);
  }
  void layoutSubviews() override;

  // Only the width of the size counts.
  platform::Size sizeOfContentsWithSize(const platform::Size& size, bool shouldLayout) const;
  platform::Size updatedSizeOfLine(KRVx_ZOVMultiLineViewLine& line,
                                   const KRVx_ZOVMultiLineViewLineElements& elements,
                                   bool shouldLayout, const platform::EdgeInsets& edgeInsets,
                                   const platform::Size& calculatedSize) const;
  // The label's text measured for the width, with the platform's shrink-to-fit approximated
  // for labels of unlimited lines that may shrink: the label's font is never changed.
  static platform::Size sizeOfLabel(platform::Label& label, double maxWidth);
  static bool isElementFlexibleEdge(const KRVx_ZOVMultiLineViewLineElement& element);

  std::string accessibilityLabel() const override;
  // Labels inside line arrays take the state; views given as lines of their own are left alone.
  void setHighlighted(bool highlighted);

 private:
  platform::Size measureView(platform::View& view, double availableWidth) const;

  bool debugColorizeSubviews_ = false;
  bool ignoreFlexibilityInSizeThatFits_ = false;
  bool shouldLayoutForRTL_ = false;
  bool flattenAccessibilityLabels_ = false;
  std::vector<KRVx_ZOVMultiLineViewElement> lines_;
  platform::EdgeInsets edgeInsets_{20, 20, 20, 20};
  // The debug colours come from a seeded generator, so runs repeat.
  mutable std::minstd_rand debugColors_{0x5EED};
};

/*
 * Measures and places views in stacked horizontal lines taken from lines_. sizeOfContentsWithSize
 * walks the description: top-level metrics set the next line's minimum height or add vertical
 * space, and each lone view or line array goes to updatedSizeOfLine. That method advances a
 * KRVx_ZOVMultiLineViewLine left to right and, in a second pass, gives leftover width to flexible
 * metrics. measureView and sizeOfLabel size each view for the width still free. With shouldLayout
 * false the walk only answers sizeThatFits; layoutSubviews runs the same walk and sets frames.
 * Accessibility labels and highlighting visit the same views through ForEachMultiLineView.
 */
#include "uikit/multi_line_view.h"

#include <cmath>
#include <limits>
#include <typeinfo>

#include "platform/text/text_drawing.h"
#include "platform/text/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"

namespace {

// Used as the height bound when measuring, so only the width constrains a view.
constexpr double kMultiLineUnboundedHeight = std::numeric_limits<double>::max();

const KRVx_ZOVMultiLineViewMetric* MultiLineMetricOf(const KRVx_ZOVMultiLineViewLineElement& element) {
  const auto* metric = std::get_if<std::shared_ptr<KRVx_ZOVMultiLineViewMetric>>(&element);
  return metric ? metric->get() : nullptr;
}

platform::View* MultiLineViewOf(const KRVx_ZOVMultiLineViewLineElement& element) {
  const auto* view = std::get_if<std::shared_ptr<platform::View>>(&element);
  return view ? view->get() : nullptr;
}

double MultiLineFontLineHeight(const platform::TextFont& font) {
  // The height of an empty string in the font is taken as one line's height.
  return platform::TextDrawing::measure("", font).height;
}

// The text's rectangle for the width: lines from the origin, wrapped at words, unless the label
// keeps to one line.
platform::Size MultiLineTextSize(const platform::Label& label, const platform::TextFont& font,
                        double width) {
  const double wrapWidth =
      label.numberOfLines() == 1 ? std::numeric_limits<double>::infinity() : width;
  return platform::TextLayout::boundingRect(label.text(), font, wrapWidth, label.lineBreakMode())
      .size;
}

// Every view named by the description, in order.
template <typename Visit>
void ForEachMultiLineView(const std::vector<KRVx_ZOVMultiLineViewElement>& lines, Visit visit) {
  for (const auto& element : lines) {
    if (const auto* view = std::get_if<std::shared_ptr<platform::View>>(&element)) {
      // The flag is false for views that are lines of their own and true for views inside a line
      // array. Null views are skipped.
      if (*view) visit(**view, false);
    } else if (const auto* line = std::get_if<KRVx_ZOVMultiLineViewLineElements>(&element)) {
      for (const auto& item : *line) {
        if (platform::View* inner = MultiLineViewOf(item)) visit(*inner, true);
      }
    }
  }
}

}  // namespace

void KRVx_ZOVMultiLineView::setLines(std::vector<KRVx_ZOVMultiLineViewElement> lines) {
  lines_ = std::move(lines);
  // The new description takes effect at the next layout pass.
  setNeedsLayout();
}

void KRVx_ZOVMultiLineView::layoutSubviews() {
  View::layoutSubviews();
  // Layout is the measuring walk with frames applied; the size it returns is not needed here.
  sizeOfContentsWithSize(bounds().size, true);
  // typeid compares the dynamic type, so the RTL relayout runs only for this exact class and never
  // for subclasses.
  if (typeid(*this) == typeid(KRVx_ZOVMultiLineView)) KRVx_zov_relayoutSubviewsForRTL(*this);
}

bool KRVx_ZOVMultiLineView::isElementFlexibleEdge(
    const KRVx_ZOVMultiLineViewLineElement& element) {
  const KRVx_ZOVMultiLineViewMetric* metric = MultiLineMetricOf(element);
  return metric && metric->type() == 4;
}

platform::Size KRVx_ZOVMultiLineView::sizeOfContentsWithSize(const platform::Size& size,
                                                             bool shouldLayout) const {
  const platform::EdgeInsets& e = edgeInsets_;
  // Only the width of the size is used. With width 320 and 20-point insets, each line gets 280.
  const double lineWidth = size.width - e.left - e.right;
  platform::Size running{0, 0};
  KRVx_ZOVMultiLineViewLine line(lineWidth);
  for (const auto& element : lines_) {
    if (const auto* metric = std::get_if<std::shared_ptr<KRVx_ZOVMultiLineViewMetric>>(&element)) {
      if (!*metric) continue;
      // A type-1 metric here sets the minimum height of the next line only, because the line
      // object is replaced after each line. A type-2 metric adds vertical space.
      if ((*metric)->type() == 1) line.setMinimumHeight((*metric)->value());
      if ((*metric)->type() == 2) running.height += (*metric)->value();
      continue;
    }
    KRVx_ZOVMultiLineViewLineElements elements;
    if (const auto* view = std::get_if<std::shared_ptr<platform::View>>(&element)) {
      // A lone view is treated as a line of one element.
      elements.push_back(*view);
    } else {
      elements = std::get<KRVx_ZOVMultiLineViewLineElements>(element);
    }
    running = updatedSizeOfLine(line, elements, shouldLayout, e, running);
    line = KRVx_ZOVMultiLineViewLine(lineWidth);
  }
  // The insets are added back around the content size.
  return {running.width + e.left + e.right, running.height + e.top + e.bottom};
}

platform::Size KRVx_ZOVMultiLineView::updatedSizeOfLine(
    KRVx_ZOVMultiLineViewLine& line, const KRVx_ZOVMultiLineViewLineElements& elements,
    bool shouldLayout, const platform::EdgeInsets& edgeInsets,
    const platform::Size& calculatedSize) const {
  // Fixed spaces and minimum widths are reserved from the start.
  std::vector<platform::View*> baselineViews;
  line.setTotalFixedSpace(0);
  for (const auto& element : elements) {
    const KRVx_ZOVMultiLineViewMetric* metric = MultiLineMetricOf(element);
    if (metric && (metric->type() == 1 || metric->type() == 2)) {
      line.setTotalFixedSpace(line.totalFixedSpace() + metric->value());
    }
  }
  // The line's top is the height of the lines above it plus the top inset.
  const double y0 = calculatedSize.height + edgeInsets.top;
  const double x0 = edgeInsets.left;
  std::optional<double> baseline;

  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 counts flexible metrics. Pass 1 runs only when the line asks for it, and then redoes
    // placement with the flexible widths.
    if (pass == 1 && !line.needsSecondPass()) break;
    line.prepareForPhase();
    std::optional<double> pendingMinimum;
    uint32_t alignment = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
      if (platform::View* view = MultiLineViewOf(elements[i])) {
        const double minimum = pendingMinimum.value_or(0);
        if (pendingMinimum) line.setRemainingMinimumWidth(line.remainingMinimumWidth() - minimum);
        const double available = line.remainingWidth();
        // A view joins baseline alignment if a type-5 metric with value 1 precedes it, or if it is
        // an image view.
        if (alignment == 1 || dynamic_cast<platform::ImageView*>(view)) {
          baselineViews.push_back(view);
        }
        platform::Size measured = measureView(*view, available);
        measured = {std::ceil(measured.width), std::ceil(measured.height)};
        // A preceding minimum widens the view but never beyond the free width. With 100 free,
        // measured 40 and minimum 60, used is 60. Measured 150 gives 100.
        const double used = std::min(available, std::max(measured.width, minimum));
        if (shouldLayout) {
          // The x position is the line's running width rounded up, plus the left inset.
          platform::Rect frame(std::ceil(line.width()) + x0, y0, std::ceil(used), measured.height);
          if (pass == 1) {
            auto widen = [&] {
              frame.size.width += line.widthForFlexibleSpace() + line.roundingError();
              line.setRoundingError(0);
            };
            // A view between two flexible edges is widened twice. The rounding error goes to the
            // first widening only.
            if (i > 0 && isElementFlexibleEdge(elements[i - 1])) widen();
            if (i + 1 < elements.size() && isElementFlexibleEdge(elements[i + 1])) widen();
          }
          view->setFrame(frame);
          // A view given zero width is hidden, except buttons.
          view->setHidden(used == 0 && !dynamic_cast<platform::Button*>(view));
          if (auto* label = dynamic_cast<platform::Label*>(view); label && !view->isHidden()) {
            const double labelBaseline =
                frame.maxY() + platform::TextDrawing::descender(label->font());
            // The line's baseline is the lowest label baseline (frame bottom plus the font's
            // descender) among visible labels.
            baseline = baseline ? std::max(*baseline, labelBaseline) : labelBaseline;
          }
          if (debugColorizeSubviews_) {
            // Each channel falls between 64/255 and 191/255.
            auto channel = [this] { return (64 + double(debugColors_() % 128)) / 255; };
            const double red = channel(), green = channel(), blue = channel();
            view->setBackgroundColor(platform::Color{red, green, blue, 1});
          }
        }
        // The width before any widening, so that the views that follow keep their places.
        line.expandWithViewSize({used, measured.height});
        pendingMinimum.reset();
        alignment = 0;
        continue;
      }
      const KRVx_ZOVMultiLineViewMetric* metric = MultiLineMetricOf(elements[i]);
      if (!metric) continue;
      // A type-2 metric is fixed horizontal space that advances the line.
      if (metric->type() == 2) line.setWidth(line.width() + metric->value());
      // A type-1 metric sets a minimum width for the next view; consecutive ones keep the largest.
      if (metric->type() == 1) pendingMinimum = std::max(pendingMinimum.value_or(0), metric->value());
      if (metric->type() == 5) alignment = static_cast<uint32_t>(metric->value());
      if (pass == 0) {
        if ((metric->type() == 3 || metric->type() == 4) &&
            (shouldLayout || !ignoreFlexibilityInSizeThatFits_)) {
          line.setNumberOfFlexibleSpacings(line.numberOfFlexibleSpacings() + 1);
        }
      } else if (metric->type() == 3) {
        // The first flexible element takes the remainder.
        line.setWidth(line.width() + line.widthForFlexibleSpace() + line.roundingError());
        line.setRoundingError(0);
      }
    }
  }

  if (shouldLayout && baseline) {
    for (platform::View* view : baselineViews) {
      platform::Rect frame = view->frame();
      if (auto* label = dynamic_cast<platform::Label*>(view)) {
        // Labels move so that their own baseline sits on the shared one. Other views put their
        // bottom edge on it. Results are floored to whole points.
        frame.origin.y = std::floor(*baseline - platform::TextDrawing::descender(label->font())) -
                         frame.size.height;
      } else {
        frame.origin.y = std::floor(*baseline) - frame.size.height;
      }
      view->setFrame(frame);
    }
  }
  // The width is the widest line so far. The height adds this line's height, but at least its
  // minimum height.
  return {std::ceil(std::max(line.width(), calculatedSize.width)),
          std::ceil(std::max(line.height(), line.minimumHeight()) + calculatedSize.height)};
}

platform::Size KRVx_ZOVMultiLineView::measureView(platform::View& view,
                                                  double availableWidth) const {
  if (auto* label = dynamic_cast<platform::Label*>(&view)) {
    return sizeOfLabel(*label, availableWidth);
  }
  if (auto* button = dynamic_cast<platform::Button*>(&view)) {
    const auto& title = button->titleLabel();
    // The button measures itself if it carries the marker class, has no title text, has an image,
    // or has a single-line title.
    if (dynamic_cast<ZOVMultiLineButtonImplementsSizeThatFits*>(button) || title->text().empty() ||
        button->currentImage() || title->numberOfLines() == 1) {
      return button->sizeThatFits({availableWidth, kMultiLineUnboundedHeight});
    }
    // The title wraps inside the content insets and then its own title insets, so it is
    // measured for what both leave of the width, and both frame the size it answers.
    const platform::EdgeInsets& c = button->contentEdgeInsets();
    const platform::EdgeInsets& t = button->titleEdgeInsets();
    const double across = c.left + c.right + t.left + t.right;
    const double down = c.top + c.bottom + t.top + t.bottom;
    // With content insets 5 and 5 and title insets 3 and 3, across is 16. A free width of 200
    // measures the title in 184, and the answer is that text width plus 16.
    const platform::Size text = sizeOfLabel(*title, availableWidth - across);
    return {text.width + across, text.height + down};
  }
  if (auto* table = dynamic_cast<platform::TableView*>(&view)) {
    const platform::Rect frame = table->frame();
    // A table is measured by giving it the width, reloading and reading its content height. The
    // frame is then restored, but the reload stays done.
    table->setFrame({0, 0, availableWidth, 0});
    table->reloadData();
    const platform::Size size{availableWidth, table->contentSize().height};
    table->setFrame(frame);
    return size;
  }
  return view.sizeThatFits({availableWidth, kMultiLineUnboundedHeight});
}

platform::Size KRVx_ZOVMultiLineView::sizeOfLabel(platform::Label& label, double maxWidth) {
  // Attributed text uses the label's own measurement, without the shrink approximation.
  if (!label.attributedText().empty()) return label.sizeThatFits({maxWidth, kMultiLineUnboundedHeight});
  const platform::TextFont font = label.font();
  const platform::Size size = MultiLineTextSize(label, font, maxWidth);
  const double lineHeight = MultiLineFontLineHeight(font);
  const int limit = label.numberOfLines();
  const double factor = label.minimumScaleFactor();
  // The shrink search runs only for unlimited lines, a positive scale factor and text of at least
  // two lines.
  if (limit == 0 && factor > 0 && lineHeight > 0 && size.height >= 2 * lineHeight) {
    // Smaller by whole points until the text takes fewer than two lines; the fewest lines found
    // otherwise.
    double bestLines = std::floor(size.height / lineHeight);
    platform::Size answer = size;
    if (bestLines < 2) return answer;
    const double smallest = std::max(1.0, factor * font.pointSize);
    // With 17 points and factor 0.5, the sizes tried are 16 down to 9, one point at a time, never
    // below 1.
    for (double points = font.pointSize - 1; points >= smallest; points -= 1) {
      platform::TextFont smaller = font;
      smaller.pointSize = points;
      const platform::Size measured = MultiLineTextSize(label, smaller, maxWidth);
      const double smallerLineHeight = MultiLineFontLineHeight(smaller);
      if (!(smallerLineHeight > 0)) break;
      const double lines = std::floor(measured.height / smallerLineHeight);
      // Only strictly fewer lines replace the answer, so the largest size reaching each line count
      // wins.
      if (lines < bestLines) {
        answer = measured;
        bestLines = lines;
      }
      if (bestLines < 2) return answer;
    }
    return answer;
  }
  // Limited labels cap the height at that many lines: two lines of 20 give at most 40.
  if (limit > 0) return {size.width, std::min(size.height, lineHeight * limit)};
  return size;
}

void KRVx_ZOVMultiLineView::setFlattenAccessibilityLabels(bool flatten) {
  flattenAccessibilityLabels_ = flatten;
  // Flattening also switches the view's element status and traits, so the two can't disagree.
  setIsAccessibilityElement(flatten);
  setAccessibilityTraits(flatten ? platform::kAccessibilityTraitStaticText
                                 : platform::kAccessibilityTraitNone);
}

std::string KRVx_ZOVMultiLineView::accessibilityLabel() const {
  if (!flattenAccessibilityLabels_) return View::accessibilityLabel();
  std::string joined;
  // Labels of all views, both lone and inside lines, are joined in order with ", ", and empty ones
  // are skipped.
  ForEachMultiLineView(lines_, [&](platform::View& view, bool) {
    const std::string label = view.accessibilityLabel();
    if (label.empty()) return;
    if (!joined.empty()) joined += ", ";
    joined += label;
  });
  return joined;
}

void KRVx_ZOVMultiLineView::setHighlighted(bool highlighted) {
  ForEachMultiLineView(lines_, [&](platform::View& view, bool insideLine) {
    auto* label = dynamic_cast<platform::Label*>(&view);
    // Labels given as lines of their own keep their state.
    if (label && insideLine) label->setHighlighted(highlighted);
  });
}

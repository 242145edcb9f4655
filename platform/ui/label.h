#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/text_layer.h"
#include "platform/text/text_layout.h"
#include "platform/ui/view.h"

namespace platform {

// A view that shows read-only text: its layer is a text layer, so the text is drawn whenever
// the view's layer tree is rendered. The text is centred in the label's height and laid out
// with the font, colour, alignment, line-break mode and line limit set here (by default one
// line of black 17-point text, left-aligned, truncated at the tail). Labels take no touches by
// default. Main thread only.
class Label : public View {
 public:
  static std::shared_ptr<Label> create(const Rect& frame = {}) { return View::make<Label>(frame); }

  Label();
  std::shared_ptr<Layer> makeLayer() const override;

  std::string text() const { return textLayer().string(); }
  void setText(const std::string& text);
  // Text made of runs with fonts of their own; empty when the label holds plain text. Setting it
  // sets the text to the runs' characters; setting plain text clears it. Each run is drawn and
  // measured in its own font, a run without one in the label's; the label's colour, alignment,
  // line-break mode and line limit hold for all.
  const std::vector<TextRun>& attributedText() const { return attributedText_; }
  void setAttributedText(std::vector<TextRun> runs);
  TextFont font() const { return textLayer().font(); }
  void setFont(const TextFont& font);
  // The colour of the text when not highlighted.
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  // The colour of the text while highlighted; none keeps the text colour.
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> color);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // Above 0 (and below 1), one line of plain text too wide for the label is drawn smaller, by
  // whole points, down to the font size times the factor before it is truncated. 0 by default.
  double minimumScaleFactor() const { return textLayer().minimumScaleFactor(); }
  void setMinimumScaleFactor(double factor) { textLayer().setMinimumScaleFactor(factor); }
  TextAlignment textAlignment() const { return textLayer().alignment(); }
  void setTextAlignment(TextAlignment alignment) { textLayer().setAlignment(alignment); }
  LineBreakMode lineBreakMode() const { return textLayer().lineBreakMode(); }
  void setLineBreakMode(LineBreakMode mode);
  // The most lines shown; 0 for as many as fit.
  int numberOfLines() const { return textLayer().numberOfLines(); }
  void setNumberOfLines(int lines);

  // The size the text takes within the given size (the lines that fit, the widest of them),
  // rounded up to whole points; a label without text measures zero.
  Size sizeThatFits(const Size& size) const override;
  // The size of the text with no limit but the line count.
  Size intrinsicContentSize() const override { return sizeThatFits({}); }

  // A label is an accessibility element with the static-text trait; it reads the label set,
  // else its text.
  std::string accessibilityLabel() const override;

 private:
  TextLayer& textLayer() const { return static_cast<TextLayer&>(*layer()); }
  std::vector<TextRun> attributedText_;
  Color textColor_{0, 0, 0, 1};
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  // Shows the colour of the current state.
  void updateShownTextColor();
  // A change of what the text takes up lays out again.
  void textDidChange();
};

}  // namespace platform

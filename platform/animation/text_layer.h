#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/text/text_block.h"

namespace platform {

inline constexpr const char kTextLayerStringKey[] = "string";
inline constexpr const char kTextLayerFontFamilyKey[] = "fontFamily";
inline constexpr const char kTextLayerFontSizeKey[] = "fontSize";
inline constexpr const char kTextLayerFontBoldKey[] = "fontBold";
inline constexpr const char kTextLayerForegroundColorKey[] = "foregroundColor";
inline constexpr const char kTextLayerAlignmentKey[] = "alignmentMode";
inline constexpr const char kTextLayerLineBreakModeKey[] = "lineBreakMode";
inline constexpr const char kTextLayerNumberOfLinesKey[] = "numberOfLines";
inline constexpr const char kTextLayerCentersVerticallyKey[] = "centersVertically";
inline constexpr const char kTextLayerMinimumScaleFactorKey[] = "minimumScaleFactor";

// A layer that draws a block of text over its background and contents, laid out in its bounds
// (TextBlock): font, colour, alignment, line breaking and a line limit, from the top of the
// bounds or centred in their height. Every setting is an ordinary key of the layer, so a font
// size or a colour animates like any other value. By default: black text of the default font,
// left-aligned, one line truncated at the tail, from the top.
class TextLayer : public Layer {
 public:
  static std::shared_ptr<TextLayer> create() { return std::make_shared<TextLayer>(); }

  TextLayer() = default;
  TextLayer(const TextLayer& other, PresentationCopy tag) : Layer(other, tag), runs_(other.runs_) {}
  std::shared_ptr<Layer> makePresentationCopy() const override;
  Value defaultValueForKey(const std::string& key) const override;

  std::string string() const;
  void setString(const std::string& text);
  TextFont font() const;
  void setFont(const TextFont& font);
  Color foregroundColor() const;
  void setForegroundColor(const Color& color);
  TextAlignment alignment() const;
  void setAlignment(TextAlignment alignment);
  LineBreakMode lineBreakMode() const;
  void setLineBreakMode(LineBreakMode mode);
  // 0 for as many lines as fit; negative counts as 0.
  int numberOfLines() const;
  void setNumberOfLines(int lines);
  bool centersVertically() const;
  void setCentersVertically(bool centers);
  // Above 0, a one-line plain text too wide for the bounds is drawn smaller, by whole points,
  // down to the font size times the factor, and truncated only when that is still too wide.
  double minimumScaleFactor() const;
  void setMinimumScaleFactor(double factor);

  // Text of runs drawn in place of the string, each run in its own font (a run without one in
  // the layer's); empty for plain text. Not animatable: set outside the string's key, so the
  // caller keeps the string in step for those who read it.
  const std::vector<TextRun>& runs() const { return runs_; }
  void setRuns(std::vector<TextRun> runs);

  // The settings gathered for laying out and drawing.
  TextStyle textStyle() const;

  void drawInContext(BitmapContext& context) const override;

 private:
  // The style plain text is drawn in: the font shrunk to fit when the scale factor allows.
  TextStyle drawnTextStyle(const std::string& text) const;

  std::vector<TextRun> runs_;
};

}  // namespace platform

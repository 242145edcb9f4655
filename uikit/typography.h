#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/text/text_drawing.h"
#include "platform/ui/label.h"
#include "uikit/font_loader.h"

// The kits' type scale: eleven styles, each a weight and size from the one process-wide font
// loader, with the opacity its text is drawn at.
class KRVx_WKCTypography {
 public:
  // The loader for the whole process; null installs the default.
  static void setFontLoader(std::shared_ptr<WKCTypographyFontLoading> loader);
  // The installed loader; the first call installs the default when none is.
  static std::shared_ptr<WKCTypographyFontLoading> fontLoader();
  // The shared instance of a class registered as "WKCTesslyFontLoader" (its registration's
  // metadata a SharedInstanceFunction), else a new system font loader.
  using SharedInstanceFunction = std::function<std::shared_ptr<WKCTypographyFontLoading>()>;
  static std::shared_ptr<WKCTypographyFontLoading> defaultFontLoader();

  static platform::TextFont display4Font() { return fontLoader()->lightFontOfSize(112); }
  static platform::TextFont display3Font() { return fontLoader()->regularFontOfSize(56); }
  static platform::TextFont display2Font() { return fontLoader()->regularFontOfSize(45); }
  static platform::TextFont display1Font() { return fontLoader()->regularFontOfSize(34); }
  static platform::TextFont headlineFont() { return fontLoader()->regularFontOfSize(24); }
  static platform::TextFont titleFont() { return fontLoader()->mediumFontOfSize(20); }
  static platform::TextFont subheadFont() { return fontLoader()->regularFontOfSize(16); }
  static platform::TextFont body2Font() { return fontLoader()->mediumFontOfSize(14); }
  static platform::TextFont body1Font() { return fontLoader()->regularFontOfSize(14); }
  static platform::TextFont captionFont() { return fontLoader()->regularFontOfSize(12); }
  static platform::TextFont buttonFont() { return fontLoader()->mediumFontOfSize(14); }

  static constexpr double kSecondaryOpacity = 0.54f;
  static constexpr double kPrimaryOpacity = 0.87f;
  static double display4FontOpacity() { return kSecondaryOpacity; }
  static double display3FontOpacity() { return kSecondaryOpacity; }
  static double display2FontOpacity() { return kSecondaryOpacity; }
  static double display1FontOpacity() { return kSecondaryOpacity; }
  static double headlineFontOpacity() { return kPrimaryOpacity; }
  static double titleFontOpacity() { return kPrimaryOpacity; }
  static double subheadFontOpacity() { return kPrimaryOpacity; }
  static double body2FontOpacity() { return kPrimaryOpacity; }
  static double body1FontOpacity() { return kPrimaryOpacity; }
  static double captionFontOpacity() { return kSecondaryOpacity; }
  static double buttonFontOpacity() { return kPrimaryOpacity; }
};

// The kits' typography on the Tessly faces: its first use installs the shared Tessly loader as
// the process-wide loader, so that both classes' scales come from Tessly from then on.
class KRVx_ZOVTypography : public KRVx_WKCTypography {
 public:
  // Installs the Tessly loader, once; every method below calls it first.
  static void initialize();

  static platform::TextFont display4Font() { return (initialize(), KRVx_WKCTypography::display4Font()); }
  static platform::TextFont display3Font() { return (initialize(), KRVx_WKCTypography::display3Font()); }
  static platform::TextFont display2Font() { return (initialize(), KRVx_WKCTypography::display2Font()); }
  static platform::TextFont display1Font() { return (initialize(), KRVx_WKCTypography::display1Font()); }
  static platform::TextFont headlineFont() { return (initialize(), KRVx_WKCTypography::headlineFont()); }
  static platform::TextFont titleFont() { return (initialize(), KRVx_WKCTypography::titleFont()); }
  static platform::TextFont subheadFont() { return (initialize(), KRVx_WKCTypography::subheadFont()); }
  static platform::TextFont body2Font() { return (initialize(), KRVx_WKCTypography::body2Font()); }
  static platform::TextFont body1Font() { return (initialize(), KRVx_WKCTypography::body1Font()); }
  static platform::TextFont captionFont() { return (initialize(), KRVx_WKCTypography::captionFont()); }
  static platform::TextFont buttonFont() { return (initialize(), KRVx_WKCTypography::buttonFont()); }

  // Large text for the contrast rules: 18 points and up, or a bold Tessly face from 14.
  static bool isLargeForContrastRatios(const platform::TextFont& font);
  static double defaultHintOpacity() { return (initialize(), 0.54f); }
  // The Tessly faces (with their system fallbacks), not through the installed loader.
  static platform::TextFont tesslyRegularWithSize(double size);
  static platform::TextFont tesslyMediumWithSize(double size);
  static platform::TextFont tesslyLightWithSize(double size);
  static platform::TextFont tesslyItalicWithSize(double size);
  static platform::TextFont tesslyBoldWithSize(double size);
  static platform::TextFont tesslyBoldItalicWithSize(double size);
  static platform::TextFont italicFontFromFont(const platform::TextFont& font);
  static platform::TextFont textFieldFont() { return tesslyRegularWithSize(16); }
};

// Whether the font has a glyph for every character of the text; empty text is valid. A
// surrogate pair counts as its code point, an unpaired surrogate (or malformed UTF-8) fails.
bool KRVx_validateText(std::string_view text, const platform::TextFont& font);
// Gives the label's text, or each failing run of its attributed text, the system font of the
// same size where its font lacks glyphs; true when anything changed.
bool KRVx_zov_fallbackToSystemFontIfNeeded(platform::Label& label);

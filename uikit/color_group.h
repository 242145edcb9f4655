#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/graphics/color_object.h"
#include "platform/graphics/geometry.h"

// One tone of a palette: red, green, blue and alpha, each 0..1.
struct KRVx_VNTColorRGBA {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// The identifiers of the colour groups: 0 to 21 are predefined, 22 is a group derived from a
// target colour.
enum KRVx_VNTColorGroupID : int64_t {
  KRVx_VNTColorGroupOrvaneBlue = 0,
  KRVx_VNTColorGroupOrvaneRed = 1,
  KRVx_VNTColorGroupOrvaneGreen = 2,
  KRVx_VNTColorGroupOrvaneYellow = 3,
  KRVx_VNTColorGroupPink = 4,
  KRVx_VNTColorGroupPurple = 5,
  KRVx_VNTColorGroupDeepPurple = 6,
  KRVx_VNTColorGroupIndigo = 7,
  KRVx_VNTColorGroupLightBlue = 8,
  KRVx_VNTColorGroupCyan = 9,
  KRVx_VNTColorGroupTeal = 10,
  KRVx_VNTColorGroupLightGreen = 11,
  KRVx_VNTColorGroupLime = 12,
  KRVx_VNTColorGroupYellow = 13,
  KRVx_VNTColorGroupOrange = 14,
  KRVx_VNTColorGroupDeepOrange = 15,
  KRVx_VNTColorGroupBrown = 16,
  KRVx_VNTColorGroupBlueGrey = 17,
  KRVx_VNTColorGroupGrey = 18,
  KRVx_VNTColorGroupWhite = 19,
  KRVx_VNTColorGroupBlack = 20,
  KRVx_VNTColorGroupClear = 21,
  KRVx_VNTColorGroupDerived = 22,
};

inline constexpr const char KRVx_kVNTColorGroupOrvaneBlueName[] = "orvaneBlue";
inline constexpr const char KRVx_kVNTColorGroupOrvaneRedName[] = "orvaneRed";
inline constexpr const char KRVx_kVNTColorGroupOrvaneGreenName[] = "orvaneGreen";
inline constexpr const char KRVx_kVNTColorGroupOrvaneYellowName[] = "orvaneYellow";
inline constexpr const char KRVx_kVNTColorGroupPinkName[] = "pink";
inline constexpr const char KRVx_kVNTColorGroupPurpleName[] = "purple";
inline constexpr const char KRVx_kVNTColorGroupDeepPurpleName[] = "deepPurple";
inline constexpr const char KRVx_kVNTColorGroupIndigoName[] = "indigo";
inline constexpr const char KRVx_kVNTColorGroupLightBlueName[] = "lightBlue";
inline constexpr const char KRVx_kVNTColorGroupCyanName[] = "cyan";
inline constexpr const char KRVx_kVNTColorGroupTealName[] = "teal";
inline constexpr const char KRVx_kVNTColorGroupLightGreenName[] = "lightGreen";
inline constexpr const char KRVx_kVNTColorGroupLimeName[] = "lime";
inline constexpr const char KRVx_kVNTColorGroupYellowName[] = "yellow";
inline constexpr const char KRVx_kVNTColorGroupOrangeName[] = "orange";
inline constexpr const char KRVx_kVNTColorGroupDeepOrangeName[] = "deepOrange";
inline constexpr const char KRVx_kVNTColorGroupBrownName[] = "brown";
inline constexpr const char KRVx_kVNTColorGroupBlueGreyName[] = "blueGrey";
inline constexpr const char KRVx_kVNTColorGroupGreyName[] = "grey";
inline constexpr const char KRVx_kVNTColorGroupWhiteName[] = "white";
inline constexpr const char KRVx_kVNTColorGroupBlackName[] = "black";
inline constexpr const char KRVx_kVNTColorGroupClearName[] = "clear";

// The archive key of a group's identifier.
inline constexpr const char KRVx_kVNTColorGroupIDKey[] = "kVNTColorGroupIDKey";

// Text-colour options, a bit set.
enum KRVx_VNTTextColorOptions : uint64_t {
  KRVx_VNTTextColorOptionNone = 0,
  // Large text: the least contrast ratio is 3.0 instead of 4.5.
  KRVx_VNTTextColorOptionLargeText = 1,
  // Never raise a choice's alpha to reach the contrast.
  KRVx_VNTTextColorOptionKeepAlpha = 2,
  // Try the choices darkest first.
  KRVx_VNTTextColorOptionDarkestFirst = 4,
  // Try the choices lightest first (ignored with DarkestFirst).
  KRVx_VNTTextColorOptionLightestFirst = 8,
};

using ColorRef = platform::ColorObject;

// A named ladder of tones: tints 0 (lightest) to 9 (darkest) and accents 10 to 13, with the
// text and button colours derived for that ladder. Groups are immutable and shared; any thread.
class KRVx_VNTColorGroup {
 public:
  using Ptr = std::shared_ptr<const KRVx_VNTColorGroup>;

  // The seven shared groups.
  static Ptr whiteColors();
  static Ptr greyColors();
  static Ptr orvaneBlueColors();
  static Ptr orvaneRedColors();
  static Ptr orvaneGreenColors();
  static Ptr orvaneYellowColors();
  static Ptr clearColors();
  // The group of an identifier from a bounded cache, built when missing; null for an identifier
  // outside 0..22 (22 gives the black group).
  static Ptr colorGroupWithID(int64_t identifier);
  // A new group for a predefined name; null for one the kits do not know.
  static Ptr colorGroupWithName(std::string_view name);
  // The predefined group whose regular tone equals the target (when checked), else a group
  // derived from the target (identifier 22). A target without HSB or white form (a pattern)
  // gives the grey group: no tone can be derived from it.
  static Ptr colorGroupFromTargetColor(const ColorRef& target, bool checkStandardGroups = true);

  static bool colorToneIsTint(int64_t tone) { return static_cast<uint64_t>(tone) < 10; }
  static bool colorToneIsAccent(int64_t tone) {
    return static_cast<uint64_t>(tone) - 10 < 4;
  }
  static ColorRef colorWithRGBA(const KRVx_VNTColorRGBA& rgba) {
    return ColorRef::rgb(rgba.red, rgba.green, rgba.blue, rgba.alpha);
  }

  // Colour maths on colour objects; backgrounds count as opaque.
  static double contrastRatioForColor(const ColorRef& color, const ColorRef& background);
  static double luminanceOfColor(const ColorRef& color);
  static double minContrastRatioForOptions(uint64_t options);
  static double minAlphaOfColor(const ColorRef& color, const ColorRef& background,
                                uint64_t options);
  static std::optional<ColorRef> exceptionColorFromChoices(std::span<const ColorRef> choices,
                                                           const ColorRef& background,
                                                           uint64_t options);
  static std::optional<ColorRef> textColorFromChoices(std::span<const ColorRef> choices,
                                                      const ColorRef& background,
                                                      uint64_t options);
  static std::optional<ColorRef> textColorOnColor(const ColorRef& background, double textAlpha,
                                                  uint64_t options);

  // A group of a predefined identifier 0..21; 22 builds the black group; null otherwise.
  static Ptr initWithPredefinedColorGroupID(int64_t identifier);
  // Reads an archive; a missing key gives the grey group, an unknown identifier null.
  static Ptr initWithCoder(const platform::Value& coder);
  void encodeWithCoder(platform::Value& coder) const;

  int64_t identifier() const { return identifier_; }
  int64_t groupID() const { return identifier_; }
  // Empty for a derived group, which has no name.
  const std::string& name() const { return name_; }
  std::string description() const;
  size_t toneCount() const { return tones_.size(); }
  size_t numTones() const { return tones_.size(); }
  bool hasAccentColors() const { return tones_.size() > 10; }

  // The colour of a tone; none for a tone the group does not have. In the grey group, which
  // has no accents of its own, accents 10 and 11 are opaque black and 12 and 13 opaque white.
  std::optional<platform::Color> colorWithTone(int64_t tone) const;
  // The named tones.
  platform::Color lightestColor() const { return *colorWithTone(1); }
  platform::Color lighterColor() const { return *colorWithTone(3); }
  platform::Color regularColor() const { return *colorWithTone(5); }
  platform::Color darkerColor() const { return *colorWithTone(7); }
  platform::Color statusBarColor() const { return *colorWithTone(8); }
  std::optional<platform::Color> accentColor() const { return colorWithTone(11); }
  std::optional<platform::Color> brightAccentColor() const { return colorWithTone(12); }

  // Text colours derived for the ladder.
  const ColorRef& bodyTextColor() const { return text_[0]; }
  const ColorRef& bodyTextColorOnLightestColor() const { return text_[1]; }
  const ColorRef& bodyTextColorOnLighterColor() const { return text_[2]; }
  const ColorRef& bodyTextColorOnRegularColor() const { return text_[3]; }
  const ColorRef& bodyTextColorOnDarkerColor() const { return text_[4]; }
  const ColorRef& bodyTextColorOnAccentColor() const { return text_[5]; }
  const ColorRef& bodyTextColorOnBrightAccentColor() const { return text_[6]; }
  const ColorRef& lightBodyTextColor() const { return text_[7]; }

  // Button colours: the background of an enabled button, the ink of a touch, the text, and the
  // opaque backgrounds of a disabled button over a light or a dark effective background.
  const platform::Color& buttonBackgroundColor() const { return buttonBackground_; }
  const platform::Color& buttonInkColor() const { return buttonInk_; }
  const platform::Color& buttonTextColor() const { return buttonText_; }
  const platform::Color& buttonActionTextColor() const { return buttonText_; }
  const platform::Color& buttonDisabledBackgroundColorLight() const { return disabledLight_; }
  const platform::Color& buttonDisabledBackgroundColorDark() const { return disabledDark_; }

  // Equal when both have the same identifier (all derived groups are equal to each other).
  bool operator==(const KRVx_VNTColorGroup& other) const {
    return identifier_ == other.identifier_;
  }
  size_t hash() const { return static_cast<size_t>(identifier_); }

  // Private to the factories: stores the tones, then fills the text and button colours. A
  // derived group owns its tones; predefined ones point at constant tables.
  KRVx_VNTColorGroup(int64_t identifier, std::span<const KRVx_VNTColorRGBA> tones,
                     std::vector<KRVx_VNTColorRGBA> ownedTones = {});

 private:
  void fillTextColors();
  void fillButtonColors();

  int64_t identifier_;
  std::string name_;
  std::vector<KRVx_VNTColorRGBA> ownedTones_;
  std::span<const KRVx_VNTColorRGBA> tones_;
  ColorRef text_[8];
  platform::Color buttonBackground_;
  platform::Color buttonInk_;
  platform::Color buttonText_;
  platform::Color disabledLight_;
  platform::Color disabledDark_;
};

// WCAG 2.0 relative luminance of straight RGB components.
double KRVx_VNTRelativeLuminanceOfRGBComponents(double red, double green, double blue);
// Contrast ratio of a foreground (with its alpha, composited) over an opaque background.
double KRVx_VNTContrastRatioOfRGBAComponents(const KRVx_VNTColorRGBA& foreground,
                                             const KRVx_VNTColorRGBA& background);
// RGB copied, grey spread over three channels, anything else four zeros.
KRVx_VNTColorRGBA KRVx_VNTCopyRGBAComponents(const ColorRef& color);
// The least alpha (to 1/128 above the true value) at which the colour reaches the ratio on the
// background; -1 when even full alpha falls short.
double KRVx_VNTMinAlphaOfColorOnBackgroundColor(const ColorRef& color, const ColorRef& background,
                                                double ratio);
// Tint 0..9 derived from a target colour; none for a target without HSB or white form.
std::optional<ColorRef> KRVx_VNTTintFromTargetColor(const ColorRef& target, int64_t tone);
// Accent 10..13 derived from a target colour; none for a target without HSB or white form.
std::optional<ColorRef> KRVx_VNTAccentFromTargetColor(const ColorRef& target, int64_t tone);

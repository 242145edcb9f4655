#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/graphics/geometry.h"

// One tone of a palette: red, green, blue and alpha, each 0..1.
struct KRVx_VNTColorRGBA {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// The identifiers of the predefined colour groups the kits provide so far.
enum KRVx_VNTColorGroupID : int64_t {
  KRVx_VNTColorGroupOrvaneBlue = 0,
  KRVx_VNTColorGroupGrey = 18,
  KRVx_VNTColorGroupWhite = 19,
};

inline constexpr const char KRVx_kVNTColorGroupOrvaneBlueName[] = "orvaneBlue";
inline constexpr const char KRVx_kVNTColorGroupGreyName[] = "grey";
inline constexpr const char KRVx_kVNTColorGroupWhiteName[] = "white";

// A named ladder of tones: tints 0 (lightest) to 9 (darkest) and accents 10 to 13, with the
// button colours derived for that ladder. Groups are immutable and shared; any thread.
class KRVx_VNTColorGroup {
 public:
  // The shared groups.
  static std::shared_ptr<const KRVx_VNTColorGroup> orvaneBlueColors();
  static std::shared_ptr<const KRVx_VNTColorGroup> greyColors();
  static std::shared_ptr<const KRVx_VNTColorGroup> whiteColors();
  // The predefined group of an identifier or a name; null for one the kits do not know.
  static std::shared_ptr<const KRVx_VNTColorGroup> colorGroupWithID(int64_t identifier);
  static std::shared_ptr<const KRVx_VNTColorGroup> colorGroupWithName(std::string_view name);

  int64_t identifier() const { return identifier_; }
  const std::string& name() const { return name_; }
  size_t toneCount() const { return tones_.size(); }

  // The colour of a tone; none for a tone the group does not have. In the grey group, which
  // has no accents of its own, accents 10 and 11 are opaque black and 12 and 13 opaque white.
  std::optional<platform::Color> colorWithTone(int64_t tone) const;
  // The named tones.
  platform::Color lightestColor() const { return *colorWithTone(1); }
  platform::Color lighterColor() const { return *colorWithTone(3); }
  platform::Color regularColor() const { return *colorWithTone(5); }
  platform::Color darkerColor() const { return *colorWithTone(7); }

  // Button colours: the background of an enabled button, the ink of a touch, and the opaque
  // backgrounds of a disabled button over a light or a dark effective background.
  const platform::Color& buttonBackgroundColor() const { return buttonBackground_; }
  const platform::Color& buttonInkColor() const { return buttonInk_; }
  const platform::Color& buttonDisabledBackgroundColorLight() const { return disabledLight_; }
  const platform::Color& buttonDisabledBackgroundColorDark() const { return disabledDark_; }

  // Private to the shared groups.
  KRVx_VNTColorGroup(int64_t identifier, std::string name,
                     std::span<const KRVx_VNTColorRGBA> tones);

 private:
  int64_t identifier_;
  std::string name_;
  std::span<const KRVx_VNTColorRGBA> tones_;
  platform::Color buttonBackground_;
  platform::Color buttonInk_;
  platform::Color disabledLight_;
  platform::Color disabledDark_;
};

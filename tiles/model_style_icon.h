#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}
class KRVx_PBArray;
class KRVx_TVBCIconStyle;

inline constexpr uint32_t kKRVModelStyleIconLayer_NoHighlight = 0xFF000000u;
inline constexpr uint32_t kKRVModelStyleIconLayer_NoFilter = 0;

// One image layer of a style icon, named by URL or holding an image made in code, with an
// optional recolouring and tint. Immutable and shared between threads.
class KRVModelStyleIconLayer {
 public:
  KRVModelStyleIconLayer(std::string URLString, uint32_t highlightColorRGB,
                         uint32_t colorFilterARGB);
  KRVModelStyleIconLayer(std::shared_ptr<const platform::Image> image, uint32_t highlightColorRGB,
                         uint32_t colorFilterARGB);

  // Null when the message names no URL.
  static std::shared_ptr<KRVModelStyleIconLayer> unpackedWithIconStyle(
      const KRVx_TVBCIconStyle& iconStyle);

  // Server style data: only ever a resource key for the server resource manager, never a path
  // or an address opened directly.
  const std::string& URLString() const { return URLString_; }
  const std::shared_ptr<const platform::Image>& image() const { return image_; }
  uint32_t highlightColorRGB() const { return highlightColorRGB_; }
  uint32_t colorFilterARGB() const { return colorFilterARGB_; }
  bool hasHighlightColor() const {
    return highlightColorRGB_ != kKRVModelStyleIconLayer_NoHighlight;
  }
  bool hasColorFilter() const { return colorFilterARGB_ != kKRVModelStyleIconLayer_NoFilter; }
  // The key under which label groups cache the layer's image: the URL when set, else a
  // fingerprint of the image's pixels, else none. Never the image's address, which a later image
  // may reuse once this one is freed.
  std::optional<std::string> identifier() const;
  std::string description() const;

 private:
  std::string URLString_;
  std::shared_ptr<const platform::Image> image_;
  // Worked out once: the pixels of an immutable image do not change.
  std::string imageIdentifier_;
  uint32_t highlightColorRGB_;
  uint32_t colorFilterARGB_;
};

// The icon of a style: image layers stacked bottom first. Immutable; compared by identity, as
// label elements compare the icons they hold.
class KRVModelStyleIcon {
 public:
  // attributes 0
  KRVModelStyleIcon(std::vector<std::shared_ptr<KRVModelStyleIconLayer>> layers,
                    uint8_t scaleDownFactor);
  KRVModelStyleIcon(std::string URLString, uint8_t scaleDownFactor, uint8_t attributes);
  KRVModelStyleIcon(std::shared_ptr<const platform::Image> image, uint8_t scaleDownFactor,
                    uint8_t attributes);

  // The icon of a repeated icon style field (an array of KRVx_TVBCIconStyle); never null.
  static std::shared_ptr<KRVModelStyleIcon> unpackedWithIconStyles(const KRVx_PBArray& iconStyles);

  const std::vector<std::shared_ptr<KRVModelStyleIconLayer>>& layers() const { return layers_; }
  uint8_t scaleDownFactor() const { return scaleDownFactor_; }
  float iconScaleFactor() const;
  uint8_t attributes() const { return attributes_; }
  bool isRoadShield() const { return (attributes_ & 0x1) != 0; }
  bool needsComposition() const;
  std::string description() const;

 private:
  std::vector<std::shared_ptr<KRVModelStyleIconLayer>> layers_;
  uint8_t scaleDownFactor_;
  uint8_t attributes_;
};

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/button.h"
#include "uikit/color_group.h"

inline constexpr const char KRVx_kZOVCoreBundleName[] = "OrvaneKitCore.bundle";
inline constexpr const char KRVx_kZOVContentViewsBundleName[] = "OrvaneKitContentViews.bundle";
inline constexpr const char KRVx_kZOVCollectionsBundleName[] = "VintrelCollections.bundle";

// The kits' resource bundles (images and string tables of three sub-bundles of the base bundle)
// and their house-style values. Names given to the look-ups are single names: a name with "/"
// or "..", or an empty one, finds nothing. Main thread, but for sharedInstance.
class KRVx_ZOVResources {
 public:
  using ImagePtr = std::shared_ptr<const platform::Image>;

  static const std::shared_ptr<KRVx_ZOVResources>& sharedInstance();
  // The bundle that holds the kits: the folder of the library (or program) whose code they are,
  // where their bundles are installed beside it, unless the host sets another.
  static std::shared_ptr<const platform::Bundle> baseBundle();
  static void setBaseBundle(std::shared_ptr<const platform::Bundle> bundle);
  static std::string bundlePathWithName(const std::string& name);
  // The image's shape in the colour (destination-in); no colour gives the image itself.
  static ImagePtr tintImage(const ImagePtr& image, const std::optional<platform::Color>& color);

  // The named sub-bundle of the base bundle, else of the main bundle (an application that ships
  // the kits' bundles in its own folder); null when neither has it.
  std::shared_ptr<const platform::Bundle> bundleWithName(const std::string& name) const;
  ImagePtr imageWithResourceName(const std::string& name,
                                 const std::optional<std::string>& bundleName) const;
  ImagePtr imageFromAssetCatalogWithResourceName(const std::string& name,
                                                 const std::optional<std::string>& bundleName) const;
  ImagePtr imageWithResourceName(const std::string& name,
                                 const std::optional<std::string>& bundleName,
                                 const std::optional<platform::Color>& tintColor) const {
    return tintImage(imageWithResourceName(name, bundleName), tintColor);
  }
  std::string stringForKey(const std::string& key, const std::string& bundleName) const;
  // The named font, else the system font of the size.
  platform::TextFont fontWithName(const std::string& name, double size) const;
  // A one-point-wide image of the height in the highlight colour, shared through the image
  // cache by whole height; none for a height that is not finite or below 1.
  ImagePtr highlightedBackgroundForHeight(double height) const;

  // Per-state styling of a button for the states normal, highlighted, disabled, selected and
  // selected-highlighted.
  using ImageForState = std::function<ImagePtr(uint32_t state)>;
  using ColorForState = std::function<std::optional<platform::Color>(uint32_t state)>;
  void applyImageSelector(const ImageForState& selector, platform::Button& button) const;
  void applyBackgroundImageSelector(const ImageForState& selector, platform::Button& button) const;
  void applyTitleColorSelector(const ColorForState& selector, platform::Button& button) const;

  // House-style values.
  platform::Color backgroundColor() const;
  platform::Color darkTextColor() const;
  platform::Color mediumTextColor() const;
  platform::Color lightTextColor() const;
  platform::Color actionColor() const;
  platform::Color editableTextColor() const { return actionColor(); }
  platform::Color destructiveLabelColor() const;
  std::optional<platform::Color> highlightedTextColor() const { return std::nullopt; }
  platform::Color colorForHighlightState() const;
  std::vector<platform::Color> gradientColorsForHighlight() const;
  std::vector<platform::Color> gradientColorsForDarkHighlight() const;
  platform::Color disabledOverlayBackgroundColor() const;
  platform::TextFont actionButtonFont() const;
  platform::TextFont cardTextFont() const;
  platform::TextFont cardDetailTextFont() const;
  platform::TextFont cardHeaderFont() const;
  double minimumCardHeaderFontSize() const { return 14; }
  platform::EdgeInsets cardContentPadding() const;
  platform::TextFont textFontWithSize(double size) const;
  platform::TextFont lightTextFontWithSize(double size) const;
  platform::TextFont mediumTextFontWithSize(double size) const;
  platform::TextFont headerFontWithSize(double size) const { return mediumTextFontWithSize(size); }
  platform::TextFont boldTextFontWithSize(double size) const;

  // Core bundle.
  ImagePtr coreImageWithResourceName(const std::string& name) const;
  std::optional<std::string> coreStringForID(uint64_t index) const;
  std::string accessibilityNavigateBackString() const { return *coreStringForID(0); }
  ImagePtr checkboxImageForState(uint32_t state) const;
  ImagePtr cellBackgroundSelectedDarkImage() const;
  ImagePtr cellDividerImage() const { return coreImageWithResourceName("cell_divider"); }
  ImagePtr cellDisclosureAccessoryImage() const {
    return coreImageWithResourceName("cell_disclosure_accessory");
  }
  ImagePtr checkmarkImage() const { return coreImageWithResourceName("checkmark"); }
  ImagePtr fadedVerticalDividerImage() const;
  ImagePtr buttonBackgroundImageNamed(const std::string& name) const;
  ImagePtr blueButtonBackgroundImageForState(uint32_t state) const;
  ImagePtr redButtonBackgroundImageForState(uint32_t state) const;
  ImagePtr lightButtonBackgroundImageForState(uint32_t state) const;
  ImagePtr darkButtonBackgroundImageForState(uint32_t state) const;

  // Content-view bundle.
  ImagePtr contentViewsImageWithResourceName(const std::string& name) const;
  ImagePtr contentViewsErrorImage() const;
  std::optional<std::string> contentViewsStringForId(uint64_t index) const;
  std::string contentViewsDefaultErrorString() const { return *contentViewsStringForId(1); }
  std::string contentViewsNoNetworkString() const { return *contentViewsStringForId(3); }
  std::string contentViewsNoServerButtonString() const { return *contentViewsStringForId(4); }
  std::string contentViewsTryAgainButtonString() const { return *contentViewsStringForId(5); }
  std::string contentViewsCheckBoxSelectAccessibilityHint() const {
    return *contentViewsStringForId(2);
  }
  std::string contentViewsCheckBoxDeselectAccessibilityHint() const {
    return *contentViewsStringForId(0);
  }

  // Collection bundle.
  std::optional<std::string> vintrelCollectionViewsStringForId(uint64_t index) const;
  std::string vintrelCollectionsInfoBarGestureHintString() const {
    return *vintrelCollectionViewsStringForId(0);
  }
  std::string vintrelCollectionsDeleteButtonString() const {
    return *vintrelCollectionViewsStringForId(1);
  }

 private:
  ImagePtr buttonBackgroundForState(const std::string& base, uint32_t state) const;
};

// The image stretched from its middle: caps of half its width and height.
std::shared_ptr<const platform::Image> KRVx_ZOVStretchableImage(
    const std::shared_ptr<const platform::Image>& image);

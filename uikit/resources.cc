/*
 * Finds the kits' resource bundles, loads and tints their images, reads their string tables and
 * returns the fixed colours, fonts and insets of the house style. Every image and string look-up
 * goes through bundleWithName, which searches the base bundle and then the main bundle for a
 * sub-bundle of that name. The base bundle is process-wide state behind a mutex; it is found from
 * the address of this code unless setBaseBundle replaces it. String look-ups by index use fixed
 * key tables, so an index past the end of a table gives no value rather than a key. Button helpers
 * call a per-state selector for each of five control states, and highlight backgrounds are drawn
 * once per whole height and kept in the shared image cache.
 */
#include "uikit/resources.h"

#include <cmath>
#include <mutex>

#include "platform/foundation/file_util.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_cache.h"
#include "platform/graphics/image_codec.h"
#include "platform/text/font_registry.h"
#include "platform/ui/screen.h"
#include "uikit/typography.h"
#include "uikit/utilities.h"

namespace {

// Key names in index order: coreStringForID(i) looks up entry i, so reordering or inserting keys
// shifts every accessor that reads a fixed index.
constexpr const char* kCoreStrings[] = {
    "OrvaneKitCoreAccessibilityNavigateBack", "OrvaneKitCoreArrowForwardButton",
    "OrvaneKitCoreArrowBackButton",           "OrvaneKitCoreMenuButton",
    "OrvaneKitCoreSearchButton",              "OrvaneKitCoreHelpButton",
    "OrvaneKitCoreKeyboardButton",            "OrvaneKitCoreAddButton",
    "OrvaneKitCorePersonButton",              "OrvaneKitCoreVolumeMuteButton",
    "OrvaneKitCoreInfoButton",                "OrvaneKitCoreCloseButton",
    "OrvaneKitCoreVolumeOffButton",           "OrvaneKitCoreCancelButton",
    "OrvaneKitCoreSettingsButton",            "OrvaneKitCoreVolumeUpButton",
    "OrvaneKitCoreRefreshButton",             "OrvaneKitCoreCheckButton",
    "OrvaneKitCoreChevronLeftButton",         "OrvaneKitCoreChevronRightButton",
    "OrvaneKitCoreStarButton",                "OrvaneKitCoreTextSMSButton",
    "OrvaneKitCoreReplyAllButton",            "OrvaneKitCoreClearButton",
    "OrvaneKitCoreCreateButton",              "OrvaneKitCoreMoreVertButton",
    "OrvaneKitCoreReplyButton",               "OrvaneKitCoreDeleteButton",
    "OrvaneKitCoreVolumeDownButton",          "OrvaneKitCoreEmailButton",
};
// The same rule holds here: the header's accessors read fixed indices 0 to 5 of this table.
constexpr const char* kContentViewStrings[] = {
    "CheckBoxDeselectAccessibilityHint", "DefaultErrorTitle", "CheckBoxSelectAccessibilityHint",
    "NoNetworkAlertTitle",               "NoServerAlertTitle", "TryAgainButton",
};
// Index 0 is the gesture hint and index 1 the delete title, matching the header's two accessors.
constexpr const char* kCollectionStrings[] = {"InfoBarGestureHint", "DeleteButton"};

// The five states the button appliers style. Selected-highlighted is a combination of its own, so
// a selector receives both bits together rather than either one alone.
constexpr uint32_t kButtonStates[] = {
    platform::kControlStateNormal, platform::kControlStateHighlighted,
    platform::kControlStateDisabled, platform::kControlStateSelected,
    platform::kControlStateSelected | platform::kControlStateHighlighted};

// Narrows level/255 to float before widening it again, so the grey matches one built from a float
// component.
platform::Color Grey(int level) {
  const double value = static_cast<float>(level / 255.0);
  return platform::Color::white(value);
}

// An opaque colour from components in 0-255, each divided by 255 and narrowed to float; for
// example, 249 gives float(0.976470…).
platform::Color Rgb(int r, int g, int b) {
  return {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
          static_cast<float>(b / 255.0), 1};
}

// The process-wide base bundle and the mutex that guards every read and write of it.
struct BaseBundle {
  std::mutex mutex;
  std::shared_ptr<const platform::Bundle> bundle;
};

// Heap-allocated and never freed, so the object stays usable even during static destruction at
// exit.
BaseBundle& SharedBase() {
  static auto* base = new BaseBundle();  // lives for the process
  return *base;
}

double ScreenScale() { return platform::Screen::mainScreen()->scale(); }

// Bounds-checks the index against the key table before the look-up. An out-of-range index gives
// nullopt, and an in-range one always yields a string from stringForKey.
template <size_t N>
std::optional<std::string> StringOfTable(const KRVx_ZOVResources& resources,
                                         const char* const (&keys)[N], uint64_t index,
                                         const char* bundle) {
  if (index >= N) return std::nullopt;
  return resources.stringForKey(keys[index], bundle);
}

}  // namespace

// Created on the first call and never destroyed. Initialising a function-local static runs once,
// even when threads race.
const std::shared_ptr<KRVx_ZOVResources>& KRVx_ZOVResources::sharedInstance() {
  static const auto* shared =
      new std::shared_ptr<KRVx_ZOVResources>(std::make_shared<KRVx_ZOVResources>());
  return *shared;
}

// Resolves lazily under the lock: first the bundle that contains this function's code, then the
// main bundle if that fails. Once found, the result is kept, so later calls return the same bundle
// until setBaseBundle changes it.
std::shared_ptr<const platform::Bundle> KRVx_ZOVResources::baseBundle() {
  BaseBundle& base = SharedBase();
  std::lock_guard lock(base.mutex);
  if (!base.bundle) {
    base.bundle = platform::Bundle::bundleContainingAddress(
        reinterpret_cast<const void*>(&KRVx_ZOVResources::baseBundle));
  }
  // The result stays null only if both look-ups fail, so callers must handle a null bundle.
  if (!base.bundle) base.bundle = platform::Bundle::mainBundle();
  return base.bundle;
}

// Replaces the cached base bundle. A null argument makes the next baseBundle call resolve again
// from the code address.
void KRVx_ZOVResources::setBaseBundle(std::shared_ptr<const platform::Bundle> bundle) {
  BaseBundle& base = SharedBase();
  std::lock_guard lock(base.mutex);
  base.bundle = std::move(bundle);
}

// A plain path join that does not check the file exists; it uses the main bundle's resource path
// when no base bundle is found.
std::string KRVx_ZOVResources::bundlePathWithName(const std::string& name) {
  auto base = baseBundle();
  return (base ? base->resourcePath() : platform::Bundle::mainBundle()->resourcePath()) + "/" +
         name;
}

// Searches the base bundle, then the main bundle; the first parent that holds an entry of that
// name which opens as a bundle wins.
std::shared_ptr<const platform::Bundle> KRVx_ZOVResources::bundleWithName(
    const std::string& name) const {
  // One directory entry of the base bundle, or of the main bundle, never a path out of either.
  for (const std::shared_ptr<const platform::Bundle>& parent :
       {baseBundle(), std::shared_ptr<const platform::Bundle>(platform::Bundle::mainBundle())}) {
    // Only a name that the parent reports as one of its resources goes on to be opened as a
    // bundle.
    if (!parent || !parent->pathForResource(name, "")) continue;
    if (auto bundle = platform::Bundle::bundleWithPath(parent->resourcePath() + "/" + name)) {
      return bundle;
    }
  }
  return nullptr;
}

// With no bundle name, the base bundle's own PNGs are searched. With a name, a missing sub-bundle
// gives null rather than falling back.
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::imageWithResourceName(
    const std::string& name, const std::optional<std::string>& bundleName) const {
  if (!bundleName) return imageFromAssetCatalogWithResourceName(name, std::nullopt);
  auto bundle = bundleWithName(*bundleName);
  if (!bundle) return nullptr;
  auto path = bundle->pathForResource(name, "png");
  if (!path) return nullptr;
  // Reads the file with the library's default size cap before decoding, and a failed read gives
  // null.
  auto data = platform::FileUtil::readRegularFile(*path, nullptr,
                                                  platform::FileUtil::kDefaultMaxReadBytes, true);
  if (!data) return nullptr;
  return platform::DecodeImage(*data);
}

// Unlike imageWithResourceName, an unknown bundle name here falls back to the base bundle instead
// of failing.
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::imageFromAssetCatalogWithResourceName(
    const std::string& name, const std::optional<std::string>& bundleName) const {
  std::shared_ptr<const platform::Bundle> bundle;
  if (bundleName) bundle = bundleWithName(*bundleName);
  if (!bundle) bundle = baseBundle();
  if (!bundle) return nullptr;
  auto path = bundle->pathForResource(name, "png");
  if (!path) return nullptr;
  auto data = platform::FileUtil::readRegularFile(*path, nullptr,
                                                  platform::FileUtil::kDefaultMaxReadBytes, true);
  return data ? platform::DecodeImage(*data) : nullptr;
}

// Draws at pixel size: points times screen scale, rounded up, with at least 1 pixel each way, so a
// 10.5×4 pt image at scale 2 gives a 21×8 context. The colour fills the whole context first;
// drawing the image with destination-in then keeps each colour pixel only as far as the image's
// alpha covers it, leaving the image's silhouette in the colour.
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::tintImage(
    const ImagePtr& image, const std::optional<platform::Color>& color) {
  if (!color || !image) return image;
  const double scale = ScreenScale();
  const platform::Size size = image->size();
  const int width = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
  const int height = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
  auto context = platform::BitmapContext::createRGB(width, height);
  if (!context) return nullptr;
  const platform::Rect all(0, 0, width, height);
  context->setFillColor(*color);
  context->fillRect(all);
  context->setBlendMode(platform::BlendMode::DestinationIn);
  context->setAlpha(1);
  context->drawImage(*image, all);
  // Tagging the result with the same scale keeps its point size equal to the source's, up to the
  // rounding.
  return context->makeImage(scale);
}

// The table name is the bundle name cut at its last ".bundle", so "Core.bundle" reads table
// "Core", and a name without that suffix is used whole. A missing bundle returns the key
// unchanged.
std::string KRVx_ZOVResources::stringForKey(const std::string& key,
                                            const std::string& bundleName) const {
  auto bundle = bundleWithName(bundleName);
  const std::string table = bundleName.substr(0, bundleName.rfind(".bundle"));
  if (!bundle) return key;
  return bundle->localizedStringForKey(key, {}, table);
}

// Falls back to the system font when no font of that PostScript name is registered.
platform::TextFont KRVx_ZOVResources::fontWithName(const std::string& name, double size) const {
  if (auto font = platform::FontRegistry::fontWithPostScriptName(name, size)) return *font;
  return platform::FontRegistry::systemFont(size);
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::highlightedBackgroundForHeight(
    double height) const {
  // A height that is no number of points (or less than one) draws nothing.
  if (!std::isfinite(height) || height < 1 || height > 1e6) return nullptr;
  // The key uses the height truncated toward zero, so 44.2 and 44.7 share ":44". The image is
  // drawn at whichever height asks first, so a later caller can get an image up to a point taller
  // or shorter than it asked for.
  const std::string key =
      "highlightedBackgroundForHeight:" + std::to_string(static_cast<long long>(height));
  platform::ImageCache& cache = platform::ImageCache::shared();
  if (auto cached = cache.imageForKey(key)) return cached;
  const double scale = ScreenScale();
  // The image is one point wide (scale pixels, rounded up), and its height in pixels is rounded
  // up, so a height of 44.7 at scale 2 gives 2×90 pixels.
  auto context = platform::BitmapContext::createRGB(
      std::max(1, static_cast<int>(std::ceil(scale))),
      std::max(1, static_cast<int>(std::ceil(height * scale))));
  if (!context) return nullptr;
  context->setFillColor(colorForHighlightState());
  context->fillRect(platform::Rect(0, 0, context->width(), context->height()));
  ImagePtr image = context->makeImage(scale);
  // The image is cached only after a successful draw, so a call whose context failed is retried
  // next time.
  cache.setImage(key, image);
  return image;
}

void KRVx_ZOVResources::applyImageSelector(const ImageForState& selector,
                                           platform::Button& button) const {
  // Calls the selector once per state, in kButtonStates order, and hands each result to the button
  // unchanged.
  for (uint32_t state : kButtonStates) button.setImage(selector(state), state);
}

void KRVx_ZOVResources::applyBackgroundImageSelector(const ImageForState& selector,
                                                     platform::Button& button) const {
  for (uint32_t state : kButtonStates) button.setBackgroundImage(selector(state), state);
}

void KRVx_ZOVResources::applyTitleColorSelector(const ColorForState& selector,
                                                platform::Button& button) const {
  for (uint32_t state : kButtonStates) button.setTitleColor(selector(state), state);
}

platform::Color KRVx_ZOVResources::backgroundColor() const { return Grey(238); }
platform::Color KRVx_ZOVResources::darkTextColor() const { return Grey(33); }
platform::Color KRVx_ZOVResources::mediumTextColor() const { return Grey(85); }
platform::Color KRVx_ZOVResources::lightTextColor() const { return Grey(153); }
platform::Color KRVx_ZOVResources::actionColor() const { return Rgb(76, 144, 249); }
platform::Color KRVx_ZOVResources::destructiveLabelColor() const { return Rgb(225, 76, 65); }
// Builds its white straight from 224/255, without the float narrowing that Grey applies.
platform::Color KRVx_ZOVResources::colorForHighlightState() const {
  return platform::Color::white(224.0 / 255.0);
}
// Two equal stops, which give a flat highlight drawn as a gradient.
std::vector<platform::Color> KRVx_ZOVResources::gradientColorsForHighlight() const {
  return {Grey(224), Grey(224)};
}
std::vector<platform::Color> KRVx_ZOVResources::gradientColorsForDarkHighlight() const {
  return {Grey(85), Grey(34)};
}
platform::Color KRVx_ZOVResources::disabledOverlayBackgroundColor() const {
  return platform::Color::white(1, 0.5f);
}
platform::TextFont KRVx_ZOVResources::actionButtonFont() const {
  return KRVx_ZOVTypography::tesslyMediumWithSize(14);
}
platform::TextFont KRVx_ZOVResources::cardTextFont() const {
  return KRVx_ZOVTypography::tesslyLightWithSize(16);
}
platform::TextFont KRVx_ZOVResources::cardDetailTextFont() const {
  return KRVx_ZOVTypography::tesslyRegularWithSize(13);
}
platform::TextFont KRVx_ZOVResources::cardHeaderFont() const {
  return KRVx_ZOVTypography::tesslyLightWithSize(20);
}
platform::EdgeInsets KRVx_ZOVResources::cardContentPadding() const {
  // KRVx_ZOVIsPad decides the padding: 24 points on all sides when it is true, 16 otherwise.
  const double padding = KRVx_ZOVIsPad() ? 24 : 16;
  return {padding, padding, padding, padding};
}
platform::TextFont KRVx_ZOVResources::textFontWithSize(double size) const {
  // These named faces go through fontWithName, so a system without them gets the system font at
  // the same size.
  return fontWithName("HelveticaNeue", size);
}
platform::TextFont KRVx_ZOVResources::lightTextFontWithSize(double size) const {
  return fontWithName("HelveticaNeue-Light", size);
}
platform::TextFont KRVx_ZOVResources::mediumTextFontWithSize(double size) const {
  return fontWithName("HelveticaNeue-Medium", size);
}
platform::TextFont KRVx_ZOVResources::boldTextFontWithSize(double size) const {
  return fontWithName("HelveticaNeue-Bold", size);
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::coreImageWithResourceName(
    const std::string& name) const {
  // Every core image comes from the core sub-bundle by name, with no fallback to the base bundle.
  return imageWithResourceName(name, std::string(KRVx_kZOVCoreBundleName));
}

std::optional<std::string> KRVx_ZOVResources::coreStringForID(uint64_t index) const {
  return StringOfTable(*this, kCoreStrings, index, KRVx_kZOVCoreBundleName);
}

// Any state with the selected bit, highlighted or not, gets the checked image. Only exactly normal
// gets the plain one, and every other state gets null.
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::checkboxImageForState(uint32_t state) const {
  if (state & platform::kControlStateSelected) return coreImageWithResourceName("checkbox_checked");
  if (state == platform::kControlStateNormal) return coreImageWithResourceName("checkbox");
  return nullptr;
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::cellBackgroundSelectedDarkImage() const {
  return KRVx_ZOVStretchableImage(coreImageWithResourceName("cell_background_selected_dark"));
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::fadedVerticalDividerImage() const {
  return KRVx_ZOVStretchableImage(coreImageWithResourceName("vertical_divider"));
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::buttonBackgroundImageNamed(
    const std::string& name) const {
  auto image = coreImageWithResourceName(name);
  if (!image) return nullptr;
  // Caps of 5 points top and bottom and 4 points left and right stay fixed, and only the middle
  // stretches.
  return image->resizableWithCapInsets(platform::EdgeInsets{5, 4, 5, 4});
}

// The highlighted bit outranks every other bit, so selected-highlighted also gets
// "button_blue_highlighted". Only exactly normal gets the base name, and disabled or selected
// alone get null.
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::buttonBackgroundForState(const std::string& base,
                                                                        uint32_t state) const {
  if (state & platform::kControlStateHighlighted) {
    return buttonBackgroundImageNamed(base + "_highlighted");
  }
  if (state == platform::kControlStateNormal) return buttonBackgroundImageNamed(base);
  return nullptr;
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::blueButtonBackgroundImageForState(
    uint32_t state) const {
  return buttonBackgroundForState("button_blue", state);
}
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::redButtonBackgroundImageForState(
    uint32_t state) const {
  return buttonBackgroundForState("button_red", state);
}
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::lightButtonBackgroundImageForState(
    uint32_t state) const {
  return buttonBackgroundForState("button_light", state);
}
KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::darkButtonBackgroundImageForState(
    uint32_t state) const {
  return buttonBackgroundForState("button_dark", state);
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::contentViewsImageWithResourceName(
    const std::string& name) const {
  return imageWithResourceName(name, std::string(KRVx_kZOVContentViewsBundleName));
}

KRVx_ZOVResources::ImagePtr KRVx_ZOVResources::contentViewsErrorImage() const {
  return contentViewsImageWithResourceName("ic_report_problem_red");
}

std::optional<std::string> KRVx_ZOVResources::contentViewsStringForId(uint64_t index) const {
  return StringOfTable(*this, kContentViewStrings, index, KRVx_kZOVContentViewsBundleName);
}

std::optional<std::string> KRVx_ZOVResources::vintrelCollectionViewsStringForId(
    uint64_t index) const {
  return StringOfTable(*this, kCollectionStrings, index, KRVx_kZOVCollectionsBundleName);
}

// The top and left caps are floor(half) of the height and width, and the bottom and right caps are
// what remains less one point. For example, a 3×9 image gives insets of top 4, left 1, bottom 4
// and right 1, and max(0, …) keeps a zero size from going negative.
std::shared_ptr<const platform::Image> KRVx_ZOVStretchableImage(
    const std::shared_ptr<const platform::Image>& image) {
  if (!image) return nullptr;
  const platform::Size size = image->size();
  const double left = std::floor(size.width / 2);
  const double top = std::floor(size.height / 2);
  // One point in the middle stretches; the rest are caps.
  return image->resizableWithCapInsets(platform::EdgeInsets{
      top, left, std::max(0.0, size.height - top - 1), std::max(0.0, size.width - left - 1)});
}

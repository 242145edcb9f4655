/*
 * Loads bundled font files on demand and falls back to system fonts when it cannot.
 * KRVx_WKFFontDiskLoader registers one file with the platform registry under its own lock and
 * records the file's URL in a process-wide set kept on a serial queue. KRVx_WKFTesslyFontLoader
 * keeps one disk loader per style, built lazily from a style-indexed table and dropped when the
 * bundle name or base bundle changes. fontOfStyle asks the style's loader for a face and uses the
 * style's system font when there is no file or no face. Free functions map a font family to its
 * bold or italic counterpart.
 */
#include "uikit/font_loader.h"

#include <cstdio>
#include <functional>
#include <set>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/log_sink.h"
#include "platform/text/font_registry.h"

namespace {

// The record of registered font files, touched only on its serial queue: updates are queued,
// queries wait, so a query made after an update from the same thread sees it.
struct LoadedFonts {
  std::shared_ptr<platform::DispatchQueue> queue =
      platform::DispatchQueue::createSerial("com.orvane.WKF.FontDiskLoaderQueue");
  // Keyed by each URL's absolute string, not by its file path.
  std::set<std::string> urls;
};

LoadedFonts& Loaded() {
  // Never deleted, so the record stays usable from other statics' destructors at process exit.
  static auto* loaded = new LoadedFonts();  // lives for the process
  return *loaded;
}

std::string FilePathOf(const platform::URL& url) {
  // Registry calls take a path; a URL with no file path passes its absolute string instead.
  return url.filePath().value_or(url.absoluteString());
}

std::string AddressText(const void* object) {
  char text[32];
  // snprintf truncates rather than overflowing the 32-byte buffer.
  std::snprintf(text, sizeof text, "%p", object);
  return text;
}

// One row per style: its PostScript name, the file looked up in the bundle, the system font that
// replaces it, and the getter name that description prints.
struct StyleInfo {
  const char* fontName;
  const char* fileName;
  enum { kSystem, kBoldSystem, kItalicSystem } fallback;
  const char* getter;
};

// Indexed directly by KRVx_WKFTesslyFontLoader::Style, so the rows must stay in the enum's order:
// regular, medium, light, bold, then the four italics.
constexpr StyleInfo kStyles[] = {
    {KRVx_WKFTesslyRegularFontName, "Tessly-Regular.ttf", StyleInfo::kSystem, "regularFontLoader"},
    {KRVx_WKFTesslyMediumFontName, "Tessly-Medium.ttf", StyleInfo::kBoldSystem,
     "mediumFontLoader"},
    {KRVx_WKFTesslyLightFontName, "Tessly-Light.ttf", StyleInfo::kSystem, "lightFontLoader"},
    {KRVx_WKFTesslyBoldFontName, "Tessly-Bold.ttf", StyleInfo::kBoldSystem, "boldFontLoader"},
    {KRVx_WKFTesslyRegularItalicFontName, "Tessly-Italic.ttf", StyleInfo::kItalicSystem,
     "italicFontLoader"},
    {KRVx_WKFTesslyLightItalicFontName, "Tessly-LightItalic.ttf", StyleInfo::kItalicSystem,
     "lightItalicFontLoader"},
    {KRVx_WKFTesslyMediumItalicFontName, "Tessly-MediumItalic.ttf", StyleInfo::kItalicSystem,
     "mediumItalicFontLoader"},
    {KRVx_WKFTesslyBoldItalicFontName, "Tessly-BoldItalic.ttf", StyleInfo::kItalicSystem,
     "boldItalicFontLoader"},
};

platform::TextFont SystemFallback(KRVx_WKFTesslyFontLoader::Style style, double size) {
  // Regular and light fall to the plain system font, medium and bold to the bold one, and every
  // italic style, bold italic included, to the italic one.
  switch (kStyles[style].fallback) {
    case StyleInfo::kBoldSystem: return platform::FontRegistry::systemFont(size, true);
    case StyleInfo::kItalicSystem: return platform::FontRegistry::italicSystemFont(size);
    default: return platform::FontRegistry::systemFont(size);
  }
}

}  // namespace

KRVx_WKFFontDiskLoader::KRVx_WKFFontDiskLoader(std::string fontName, platform::URL fontURL)
    : fontName_(std::move(fontName)), fontURL_(std::move(fontURL)) {}

std::shared_ptr<KRVx_WKFFontDiskLoader> KRVx_WKFFontDiskLoader::initWithFontName(
    std::string fontName, platform::URL fontURL) {
  return std::make_shared<KRVx_WKFFontDiskLoader>(std::move(fontName), std::move(fontURL));
}

std::shared_ptr<KRVx_WKFFontDiskLoader> KRVx_WKFFontDiskLoader::initWithFontName(
    std::string fontName, const std::string& filename, const std::string& bundleFileName,
    const std::shared_ptr<const platform::Bundle>& baseBundle) {
  std::optional<std::string> path;
  // The base bundle is searched first; a null base bundle or a miss falls through to the main
  // bundle.
  if (baseBundle) path = baseBundle->pathForResource(filename, "", bundleFileName);
  if (!path) path = platform::Bundle::mainBundle()->pathForResource(filename, "", bundleFileName);
  if (!path) {
    // This logs on every failed call, because fontLoader stores the null result and searches again
    // next time.
    platform::LogSink::Log("Failed to locate: " + filename + " in bundle: " +
                           (baseBundle ? baseBundle->bundlePath() : std::string("(null)")) + " " +
                           bundleFileName + ".");
    return nullptr;
  }
  return initWithFontName(std::move(fontName), platform::URL::fileURLWithPath(*path));
}

bool KRVx_WKFFontDiskLoader::load() {
  std::lock_guard lock(mutex_);
  // The record is checked before the failure flag, so a URL that any loader recorded as loaded
  // returns true even here after a failure.
  if (isFontURLLoaded(fontURL_)) return true;
  // A remembered failure returns false with no registry call and no new log line.
  if (loadFailed_) return false;
  std::string error;
  using Registration = platform::FontRegistry::FileRegistration;
  const Registration outcome = platform::FontRegistry::registerFontFile(FilePathOf(fontURL_), &error);
  // A file the process registered before is as good as one registered now.
  const bool loaded = outcome != Registration::kFailed;
  if (!loaded) {
    platform::LogSink::Log("Failed to load font: " + error);
    loadFailed_ = true;
  }
  // Records the URL on success. On failure it erases the URL, which was already absent because of
  // the early return above.
  setFontURLLoaded(fontURL_, loaded);
  return loaded;
}

bool KRVx_WKFFontDiskLoader::unload() {
  std::lock_guard lock(mutex_);
  // Cleared first, so even an unload with nothing to unregister lets the next load retry the file.
  loadFailed_ = false;
  // An unrecorded URL needs no registry call and counts as success.
  if (!isFontURLLoaded(fontURL_)) return true;
  std::string error;
  const bool unloaded = platform::FontRegistry::unregisterFontFile(FilePathOf(fontURL_), &error);
  if (!unloaded) platform::LogSink::Log("Failed to unload font: " + error);
  // A failed unregister leaves the URL recorded as loaded.
  setFontURLLoaded(fontURL_, !unloaded);
  return unloaded;
}

bool KRVx_WKFFontDiskLoader::hasLoadFailed() const {
  std::lock_guard lock(mutex_);
  return loadFailed_;
}

std::optional<platform::TextFont> KRVx_WKFFontDiskLoader::fontOfSize(double size) {
  // The load result is ignored. The name lookup alone decides, so a face with that name registered
  // from elsewhere is still returned.
  load();
  return platform::FontRegistry::fontWithPostScriptName(fontName_, size);
}

size_t KRVx_WKFFontDiskLoader::hash() const {
  // XOR of the name and URL hashes, so loaders equal under operator== hash the same.
  return std::hash<std::string>()(fontName_) ^ fontURL_.hash();
}

std::string KRVx_WKFFontDiskLoader::description() const {
  std::string text = "<KRVx_WKFFontDiskLoader: " + AddressText(this) + "> font name: " +
                     fontName_ + ";";
  // Loaded wins when this URL is recorded and this loader also holds a failure.
  if (isLoaded()) {
    text += " loaded = YES;";
  } else if (hasLoadFailed()) {
    text += " failed registration = YES;";
  }
  return text + " font url: " + fontURL_.absoluteString() + ";";
}

bool KRVx_WKFFontDiskLoader::isFontURLLoaded(const std::optional<platform::URL>& url) {
  if (!url) return false;
  bool loaded = false;
  LoadedFonts& fonts = Loaded();
  // sync runs after every queued update ahead of it, including async inserts from
  // setFontURLLoaded, so a query sees them.
  fonts.queue->sync([&] { loaded = fonts.urls.count(url->absoluteString()) > 0; });
  return loaded;
}

void KRVx_WKFFontDiskLoader::setFontURLLoaded(const std::optional<platform::URL>& url,
                                              bool loaded) {
  if (!url) return;
  LoadedFonts& fonts = Loaded();
  // The key is captured by value because the block runs later, when url may be gone.
  fonts.queue->async([&fonts, key = url->absoluteString(), loaded] {
    if (loaded) {
      fonts.urls.insert(key);
    } else {
      fonts.urls.erase(key);
    }
  });
}

// Starts on the class's base bundle, so setBaseBundle(nullptr) on a fresh loader changes nothing.
KRVx_WKFTesslyFontLoader::KRVx_WKFTesslyFontLoader() : baseBundle_(classBaseBundle()) {}

const std::shared_ptr<KRVx_WKFTesslyFontLoader>& KRVx_WKFTesslyFontLoader::sharedInstance() {
  // Never deleted, so the shared instance outlives other statics at exit.
  static const auto* shared =
      new std::shared_ptr<KRVx_WKFTesslyFontLoader>(std::make_shared<KRVx_WKFTesslyFontLoader>());
  return *shared;
}

std::shared_ptr<const platform::Bundle> KRVx_WKFTesslyFontLoader::classBaseBundle() {
  static const auto* bundle = [] {
    // The address of this function finds the bundle whose code holds it; when none is found, the
    // main bundle stands in.
    std::shared_ptr<const platform::Bundle> own = platform::Bundle::bundleContainingAddress(
        reinterpret_cast<const void*>(&KRVx_WKFTesslyFontLoader::classBaseBundle));
    return new std::shared_ptr<const platform::Bundle>(own ? own : platform::Bundle::mainBundle());
  }();
  return *bundle;
}

void KRVx_WKFTesslyFontLoader::setBundleFileName(const std::optional<std::string>& name) {
  const std::string wanted = name.value_or(kDefaultBundleFileName);
  // An unchanged name keeps the loaders; for example, none while on the default name does nothing.
  if (wanted == bundleFileName_) return;
  bundleFileName_ = wanted;
  dropLoaders();
}

void KRVx_WKFTesslyFontLoader::setBaseBundle(std::shared_ptr<const platform::Bundle> bundle) {
  // Null is resolved to the class bundle before the comparison.
  if (!bundle) bundle = classBaseBundle();
  // Equal pointers, or two bundles at the same path, count as unchanged.
  const bool same = bundle == baseBundle_ ||
                    (bundle && baseBundle_ && bundle->bundlePath() == baseBundle_->bundlePath());
  if (same) return;
  baseBundle_ = std::move(bundle);
  dropLoaders();
}

void KRVx_WKFTesslyFontLoader::dropLoaders() {
  // Only this object's pointers are cleared; files the dropped loaders registered stay registered.
  for (auto& loader : loaders_) loader.reset();
}

const char* KRVx_WKFTesslyFontLoader::fontNameOfStyle(Style style) {
  return kStyles[style].fontName;
}

std::shared_ptr<KRVx_WKFFontDiskLoader> KRVx_WKFTesslyFontLoader::fontLoader(Style style) {
  auto& loader = loaders_[style];
  // A missing file leaves the slot null, so the next call searches and logs again.
  if (!loader) {
    loader = KRVx_WKFFontDiskLoader::initWithFontName(kStyles[style].fontName,
                                                      kStyles[style].fileName, bundleFileName_,
                                                      baseBundle_);
  }
  return loader;
}

platform::TextFont KRVx_WKFTesslyFontLoader::fontOfStyle(Style style, double size) {
  // Falls back both when no loader can be made and when the name matches no registered face.
  if (auto loader = fontLoader(style)) {
    if (auto font = loader->fontOfSize(size)) return *font;
  }
  return SystemFallback(style, size);
}

std::string KRVx_WKFTesslyFontLoader::description() const {
  std::string text = "<KRVx_WKFTesslyFontLoader: " + AddressText(this) + "> (\n";
  // Lists only styles with a stored loader, each under the getter name from the table.
  for (int style = 0; style < kStyleCount; ++style) {
    if (loaders_[style]) {
      text += std::string(kStyles[style].getter) + ": " + loaders_[style]->description() + "\n";
    }
  }
  return text + ")\n";
}

bool KRVx_isItalicFontName(std::string_view name) {
  return name == KRVx_WKFTesslyRegularItalicFontName || name == KRVx_WKFTesslyBoldItalicFontName ||
         name == KRVx_WKFTesslyMediumItalicFontName || name == KRVx_WKFTesslyLightItalicFontName;
}

bool KRVx_isBoldFontName(std::string_view name) {
  return name == KRVx_WKFTesslyMediumFontName || name == KRVx_WKFTesslyBoldFontName ||
         name == KRVx_WKFTesslyMediumItalicFontName || name == KRVx_WKFTesslyBoldItalicFontName;
}

platform::TextFont KRVx_boldFontFromFont(const platform::TextFont& font) {
  const std::string& name = font.family;
  auto& tessly = *KRVx_WKFTesslyFontLoader::sharedInstance();
  // Already-bold names, medium included, come back unchanged, size and all.
  if (KRVx_isBoldFontName(name)) return font;
  // Regular and light both step up to medium, not to bold.
  if (name == KRVx_WKFTesslyRegularFontName || name == KRVx_WKFTesslyLightFontName) {
    return tessly.mediumFontOfSize(font.pointSize);
  }
  if (name == KRVx_WKFTesslyRegularItalicFontName || name == KRVx_WKFTesslyLightItalicFontName) {
    return tessly.mediumItalicFontOfSize(font.pointSize);
  }
  // Any other family, system fonts and unknown names included, becomes the bold system font at the
  // same size.
  return platform::FontRegistry::systemFont(font.pointSize, true);
}

platform::TextFont KRVx_italicFontFromFont(const platform::TextFont& font) {
  const std::string& name = font.family;
  auto& tessly = *KRVx_WKFTesslyFontLoader::sharedInstance();
  if (KRVx_isItalicFontName(name)) return font;
  // Each upright face maps to the italic of the same weight.
  if (name == KRVx_WKFTesslyRegularFontName) return tessly.italicFontOfSize(font.pointSize);
  if (name == KRVx_WKFTesslyBoldFontName) return tessly.boldItalicFontOfSize(font.pointSize);
  if (name == KRVx_WKFTesslyMediumFontName) return tessly.mediumItalicFontOfSize(font.pointSize);
  if (name == KRVx_WKFTesslyLightFontName) return tessly.lightItalicFontOfSize(font.pointSize);
  return platform::FontRegistry::italicSystemFont(font.pointSize);
}

// Light has no separate system face here and is the plain system font, the same as regular.
platform::TextFont KRVx_WKCSystemFontLoader::lightFontOfSize(double size) {
  return platform::FontRegistry::systemFont(size);
}

platform::TextFont KRVx_WKCSystemFontLoader::regularFontOfSize(double size) {
  return platform::FontRegistry::systemFont(size);
}

platform::TextFont KRVx_WKCSystemFontLoader::mediumFontOfSize(double size) {
  return platform::FontRegistry::systemFont(size, true);
}

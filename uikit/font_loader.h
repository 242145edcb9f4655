#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/url.h"
#include "platform/text/text_drawing.h"

// The eight Tessly faces by PostScript name, exported by both kit libraries.
inline constexpr const char KRVx_WKFTesslyRegularFontName[] = "Tessly-Regular";
inline constexpr const char KRVx_WKFTesslyRegularItalicFontName[] = "Tessly-Italic";
inline constexpr const char KRVx_WKFTesslyBoldFontName[] = "Tessly-Bold";
inline constexpr const char KRVx_WKFTesslyBoldItalicFontName[] = "Tessly-BoldItalic";
inline constexpr const char KRVx_WKFTesslyMediumFontName[] = "Tessly-Medium";
inline constexpr const char KRVx_WKFTesslyMediumItalicFontName[] = "Tessly-MediumItalic";
inline constexpr const char KRVx_WKFTesslyLightFontName[] = "Tessly-Light";
inline constexpr const char KRVx_WKFTesslyLightItalicFontName[] = "Tessly-LightItalic";
inline constexpr const char* KRVx_WKCTesslyRegularFontName = KRVx_WKFTesslyRegularFontName;
inline constexpr const char* KRVx_WKCTesslyRegularItalicFontName =
    KRVx_WKFTesslyRegularItalicFontName;
inline constexpr const char* KRVx_WKCTesslyBoldFontName = KRVx_WKFTesslyBoldFontName;
inline constexpr const char* KRVx_WKCTesslyBoldItalicFontName = KRVx_WKFTesslyBoldItalicFontName;
inline constexpr const char* KRVx_WKCTesslyMediumFontName = KRVx_WKFTesslyMediumFontName;
inline constexpr const char* KRVx_WKCTesslyMediumItalicFontName =
    KRVx_WKFTesslyMediumItalicFontName;
inline constexpr const char* KRVx_WKCTesslyLightFontName = KRVx_WKFTesslyLightFontName;
inline constexpr const char* KRVx_WKCTesslyLightItalicFontName =
    KRVx_WKFTesslyLightItalicFontName;

// Where the typography takes its three weights from.
class WKCTypographyFontLoading {
 public:
  virtual ~WKCTypographyFontLoading() = default;
  virtual platform::TextFont lightFontOfSize(double size) = 0;
  virtual platform::TextFont regularFontOfSize(double size) = 0;
  virtual platform::TextFont mediumFontOfSize(double size) = 0;
};

// Registers one font file for the process and makes fonts from it. Registration is process-wide
// and outlives the loader: a file registered by any loader, or by other means, counts as
// registered for all. A failed registration is not retried until unload.
class KRVx_WKFFontDiskLoader {
 public:
  KRVx_WKFFontDiskLoader(std::string fontName, platform::URL fontURL);
  static std::shared_ptr<KRVx_WKFFontDiskLoader> initWithFontName(std::string fontName,
                                                                  platform::URL fontURL);
  // The file `filename` in the subfolder `bundleFileName` of the base bundle, else of the main
  // bundle (an application that ships the fonts in its own folder); null (and logged) when
  // neither has it.
  static std::shared_ptr<KRVx_WKFFontDiskLoader> initWithFontName(
      std::string fontName, const std::string& filename, const std::string& bundleFileName,
      const std::shared_ptr<const platform::Bundle>& baseBundle);

  // Registers the file; true when it is registered (also by someone else before).
  bool load();
  // Unregisters the file when registered here or elsewhere, and forgets a failure.
  bool unload();
  // The face at the size (registering first); none when the platform knows no such name.
  std::optional<platform::TextFont> fontOfSize(double size);
  bool isLoaded() const { return isFontURLLoaded(fontURL_); }
  bool hasLoadFailed() const;
  const std::string& fontName() const { return fontName_; }
  const platform::URL& fontURL() const { return fontURL_; }

  bool operator==(const KRVx_WKFFontDiskLoader& other) const {
    return fontName_ == other.fontName_ && fontURL_ == other.fontURL_;
  }
  size_t hash() const;
  std::string description() const;

  // The process-wide record of registered font files; queried and updated on its own queue.
  static bool isFontURLLoaded(const std::optional<platform::URL>& url);
  static void setFontURLLoaded(const std::optional<platform::URL>& url, bool loaded);

 private:
  const std::string fontName_;
  const platform::URL fontURL_;
  mutable std::recursive_mutex mutex_;
  bool loadFailed_ = false;
};

// The Tessly faces: one lazily made disk loader a style, the files in `bundleFileName` of
// `baseBundle`, and the matching system font whenever a file cannot be used. Configured on the
// main thread before fonts are asked for.
class KRVx_WKFTesslyFontLoader : public WKCTypographyFontLoading {
 public:
  enum Style { kRegular, kMedium, kLight, kBold, kItalic, kLightItalic, kMediumItalic,
               kBoldItalic, kStyleCount };
  static constexpr const char kDefaultBundleFileName[] = "FabriqueTesslyFontLoader.bundle";

  static const std::shared_ptr<KRVx_WKFTesslyFontLoader>& sharedInstance();
  // The bundle that holds the loader: the folder of the library (or program) whose code it is.
  static std::shared_ptr<const platform::Bundle> classBaseBundle();

  const std::string& bundleFileName() const { return bundleFileName_; }
  // None means the default; a different name drops the eight disk loaders.
  void setBundleFileName(const std::optional<std::string>& name);
  const std::shared_ptr<const platform::Bundle>& baseBundle() const { return baseBundle_; }
  // Null means the class's base bundle; a different bundle drops the eight disk loaders.
  void setBaseBundle(std::shared_ptr<const platform::Bundle> bundle);

  // The style's disk loader, made when unset; null (retried next time) when its file is missing.
  std::shared_ptr<KRVx_WKFFontDiskLoader> fontLoader(Style style);
  // The disk loader as it stands, without making one.
  const std::shared_ptr<KRVx_WKFFontDiskLoader>& storedFontLoader(Style style) const {
    return loaders_[style];
  }
  void setFontLoader(Style style, std::shared_ptr<KRVx_WKFFontDiskLoader> loader) {
    loaders_[style] = std::move(loader);
  }

  // The style's face, else its system font.
  platform::TextFont fontOfStyle(Style style, double size);
  platform::TextFont regularFontOfSize(double size) override { return fontOfStyle(kRegular, size); }
  platform::TextFont mediumFontOfSize(double size) override { return fontOfStyle(kMedium, size); }
  platform::TextFont lightFontOfSize(double size) override { return fontOfStyle(kLight, size); }
  platform::TextFont boldFontOfSize(double size) { return fontOfStyle(kBold, size); }
  platform::TextFont italicFontOfSize(double size) { return fontOfStyle(kItalic, size); }
  platform::TextFont lightItalicFontOfSize(double size) { return fontOfStyle(kLightItalic, size); }
  platform::TextFont mediumItalicFontOfSize(double size) {
    return fontOfStyle(kMediumItalic, size);
  }
  platform::TextFont boldItalicFontOfSize(double size) { return fontOfStyle(kBoldItalic, size); }
  std::string description() const;

  static const char* fontNameOfStyle(Style style);

  KRVx_WKFTesslyFontLoader();

 private:
  void dropLoaders();

  std::string bundleFileName_ = kDefaultBundleFileName;
  std::shared_ptr<const platform::Bundle> baseBundle_;
  std::shared_ptr<KRVx_WKFFontDiskLoader> loaders_[kStyleCount];
};

// Bold and italic faces of Tessly names (medium counts as bold).
bool KRVx_isItalicFontName(std::string_view name);
bool KRVx_isBoldFontName(std::string_view name);
platform::TextFont KRVx_boldFontFromFont(const platform::TextFont& font);
platform::TextFont KRVx_italicFontFromFont(const platform::TextFont& font);

// The system's faces for the three weights (medium is the bold system font).
class KRVx_WKCSystemFontLoader : public WKCTypographyFontLoading {
 public:
  platform::TextFont lightFontOfSize(double size) override;
  platform::TextFont regularFontOfSize(double size) override;
  platform::TextFont mediumFontOfSize(double size) override;
};

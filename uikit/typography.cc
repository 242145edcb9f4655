/*
 * Holds the process-wide font loader, plus helpers that check whether a font can draw a string
 * and, if it cannot, move a label to the system font. The loader sits in a never-freed,
 * mutex-guarded slot: setFontLoader replaces it, and fontLoader fills it lazily from
 * defaultFontLoader. The Tessly helpers call initialize first, so the Tessly loader is installed
 * once before any of their fonts is handed out. Validation walks UTF-8 one code point at a time
 * and asks the font's face for each glyph.
 */
#include "uikit/typography.h"

#include <mutex>

#include "platform/foundation/class_registry.h"
#include "platform/text/font_face.h"
#include "platform/text/font_registry.h"

namespace {

struct InstalledLoader {
  std::mutex mutex;
  std::shared_ptr<WKCTypographyFontLoading> loader;
};

InstalledLoader& Installed() {
  // Never freed, so the slot stays usable even during static destruction.
  static auto* installed = new InstalledLoader();  // lives for the process
  return *installed;
}

// The next code point of UTF-8 text; false for malformed text and for encoded surrogates.
bool NextCodePoint(std::string_view text, size_t& at, char32_t& out) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int length;
  char32_t value;
  if (lead < 0x80) {
    // An ASCII byte is a whole code point.
    length = 1, value = lead;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, value = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, value = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, value = lead & 0x07;
  } else {
    return false;
  }
  // The length is checked before any continuation byte is read, so truncated text fails instead of
  // reading past the end.
  if (at + length > text.size()) return false;
  for (int i = 1; i < length; ++i) {
    // Each continuation byte must have the form 10xxxxxx and adds six bits; for example, C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9.
    if ((byte(at + i) & 0xc0) != 0x80) return false;
    value = (value << 6) | (byte(at + i) & 0x3f);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, where a longer sequence carries a value a shorter one could (C0 80 for
  // 0, for example), and values past the last code point; index 0 is unused.
  if (value < kLeast[length] || value > 0x10ffff) return false;
  // An unpaired surrogate has no glyph of its own.
  if (value >= 0xd800 && value <= 0xdfff) return false;
  // at moves only on success, and on failure the caller stops.
  at += length;
  out = value;
  return true;
}

}  // namespace

void KRVx_WKCTypography::setFontLoader(std::shared_ptr<WKCTypographyFontLoading> loader) {
  // A null argument reinstates the default instead of leaving the slot empty.
  if (!loader) loader = defaultFontLoader();
  std::lock_guard lock(Installed().mutex);
  Installed().loader = std::move(loader);
}

std::shared_ptr<WKCTypographyFontLoading> KRVx_WKCTypography::fontLoader() {
  InstalledLoader& installed = Installed();
  {
    std::lock_guard lock(installed.mutex);
    if (installed.loader) return installed.loader;
  }
  // Built outside the lock; if another thread filled the slot meanwhile, that loader wins and this
  // one is dropped.
  auto loader = defaultFontLoader();
  std::lock_guard lock(installed.mutex);
  if (!installed.loader) installed.loader = std::move(loader);
  return installed.loader;
}

std::shared_ptr<WKCTypographyFontLoading> KRVx_WKCTypography::defaultFontLoader() {
  const platform::ClassInfo* info =
      platform::ClassRegistry::shared().lookUp("WKCTesslyFontLoader", platform::ClassKind::Class);
  // Falls back to the system loader when the class is not registered, its metadata is not that
  // function type, the function is empty, or the function returns null.
  if (info) {
    if (const auto* shared = std::any_cast<SharedInstanceFunction>(&info->metadata)) {
      if (*shared) {
        if (auto loader = (*shared)()) return loader;
      }
    }
  }
  return std::make_shared<KRVx_WKCSystemFontLoader>();
}

void KRVx_ZOVTypography::initialize() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait until the loader is set.
  std::call_once(once, [] { setFontLoader(KRVx_WKFTesslyFontLoader::sharedInstance()); });
}

bool KRVx_ZOVTypography::isLargeForContrastRatios(const platform::TextFont& font) {
  initialize();
  // For example, 16 pt counts only when the family is bold, while 18 pt counts for any family.
  return font.pointSize >= 18 || (KRVx_isBoldFontName(font.family) && font.pointSize >= 14);
}

platform::TextFont KRVx_ZOVTypography::tesslyRegularWithSize(double size) {
  initialize();
  return KRVx_WKFTesslyFontLoader::sharedInstance()->regularFontOfSize(size);
}
platform::TextFont KRVx_ZOVTypography::tesslyMediumWithSize(double size) {
  initialize();
  return KRVx_WKFTesslyFontLoader::sharedInstance()->mediumFontOfSize(size);
}
platform::TextFont KRVx_ZOVTypography::tesslyLightWithSize(double size) {
  initialize();
  return KRVx_WKFTesslyFontLoader::sharedInstance()->lightFontOfSize(size);
}
platform::TextFont KRVx_ZOVTypography::tesslyItalicWithSize(double size) {
  initialize();
  return KRVx_WKFTesslyFontLoader::sharedInstance()->italicFontOfSize(size);
}
platform::TextFont KRVx_ZOVTypography::tesslyBoldWithSize(double size) {
  initialize();
  return KRVx_WKFTesslyFontLoader::sharedInstance()->boldFontOfSize(size);
}
platform::TextFont KRVx_ZOVTypography::tesslyBoldItalicWithSize(double size) {
  initialize();
  return KRVx_WKFTesslyFontLoader::sharedInstance()->boldItalicFontOfSize(size);
}
platform::TextFont KRVx_ZOVTypography::italicFontFromFont(const platform::TextFont& font) {
  initialize();
  return KRVx_italicFontFromFont(font);
}

bool KRVx_validateText(std::string_view text, const platform::TextFont& font) {
  // Empty text passes without any face being looked up.
  if (text.empty()) return true;
  auto face = platform::FontFace::forFont(font);
  if (!face) return false;
  size_t at = 0;
  while (at < text.size()) {
    char32_t codePoint = 0;
    // Stops at the first malformed sequence or missing glyph.
    if (!NextCodePoint(text, at, codePoint) || !face->hasGlyph(codePoint)) return false;
  }
  return true;
}

bool KRVx_zov_fallbackToSystemFontIfNeeded(platform::Label& label) {
  // Attributed text takes precedence; the plain text is looked at only when there are no runs.
  if (!label.attributedText().empty()) {
    std::vector<platform::TextRun> runs = label.attributedText();
    bool changed = false;
    for (auto& run : runs) {
      // A run without a font is tested in the label's default face.
      const platform::TextFont font = run.font.value_or(platform::TextFont());
      // A run whose font has no face is left as it is.
      if (!platform::FontFace::forFont(font)) continue;
      const platform::TextFont system = platform::FontRegistry::systemFont(font.pointSize);
      // Already the system font: nothing better to give, and nothing changes.
      if (font != system && !KRVx_validateText(run.text, font)) {
        run.font = system;
        changed = true;
      }
    }
    // The runs are written back only when at least one of them changed.
    if (changed) label.setAttributedText(std::move(runs));
    return changed;
  }
  const std::string text = label.text();
  if (text.empty()) return false;
  const platform::TextFont font = label.font();
  // The same rules apply to plain text: no face, the system font already, or text the font can
  // draw all leave the label alone.
  if (!platform::FontFace::forFont(font)) return false;
  const platform::TextFont system = platform::FontRegistry::systemFont(font.pointSize);
  if (font == system || KRVx_validateText(text, font)) return false;
  label.setFont(system);
  return true;
}

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/text/text_drawing.h"
#include "services/base_resources.h"

namespace krvcore::renderer {
class ResourceFinder;
}

// Resources of a bundle that also carries fonts: the bundle's font table names faces of the
// system's fonts, registered for the process when first used.
class KRVResources : public KRVBaseResources {
 public:
  using KRVBaseResources::KRVBaseResources;

  // The fonts registered on first use, and those registered at once in the background.
  static constexpr const char* kLazyFonts[] = {
      "Tessly-Bold",          "Tessly-BoldItalic", "Tessly-Italic",
      "Tessly-Light",         "Tessly-LightItalic", "Tessly-Medium",
      "Tessly-MediumItalic",  "Tessly-Regular",    "TesslyCondensed-Regular"};
  static constexpr const char* kBackgroundFonts[] = {"Siemreap", "Tharlon-Regular",
                                                     "QuilletSansMerged-Regular"};

  // Marks the lazy fonts as still to register and registers the background fonts on the
  // default-priority global queue, failing silently.
  void loadSystemResources();

  // Registers the bundle's font for the process; true when it is registered (also when it
  // already was). A failure is reported unless failSilently.
  bool registerFontWithName(std::string_view name, bool failSilently);
  // Registers the font when it is still waiting for its first use; true when this call did.
  bool lazyRegisterFontWithName(std::string_view name);

  // The font of that name, registered first when needed; nullopt for a name neither the
  // bundle nor the system has.
  std::optional<platform::TextFont> fontWithName(std::string_view name, double size);
  // As fontWithName, but a name nobody has gives the system font, as the text engine does.
  platform::TextFont copyOfFontWithName(std::string_view name, double size);

  // A new finder over the bundle for the render engine; the caller owns it.
  std::unique_ptr<krvcore::renderer::ResourceFinder> resourceFinder() const;

 protected:
  const char* className() const override { return "KRVResources"; }

 private:
  std::mutex fontsMutex_;
  std::set<std::string, std::less<>> fontsToRegister_;
};

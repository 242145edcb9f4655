/*
 * Registers a bundle's fonts with the process font registry: some at once on a background queue,
 * the rest on first lookup. loadSystemResources fills a mutex-guarded set of names still waiting.
 * fontWithName passes through lazyRegisterFontWithName, which takes a name out of that set and
 * calls registerFontWithName, and only then asks the registry for the font. copyOfFontWithName
 * falls back to the registry's system font.
 */
#include "services/resources.h"

#include <utility>

#include "base/internal_report.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/text/font_registry.h"
#include "renderer/resource_finder.h"

void KRVResources::loadSystemResources() {
  {
    std::lock_guard<std::mutex> lock(fontsMutex_);
    fontsToRegister_.insert(std::begin(kLazyFonts), std::end(kLazyFonts));
  }
  // The registration only needs the bundle, which the block keeps alive.
  std::shared_ptr<platform::Bundle> fontBundle = bundle();
  platform::DispatchQueue::global()->async([fontBundle] {
    if (fontBundle == nullptr) return;
    for (const char* name : kBackgroundFonts) platform::FontRegistry::registerFont(*fontBundle, name);
  });
}

bool KRVResources::registerFontWithName(std::string_view name, bool failSilently) {
  // The null check short-circuits, so a missing bundle gives false without being dereferenced.
  const bool registered =
      bundle() != nullptr && platform::FontRegistry::registerFont(*bundle(), name);
  if (!registered && !failSilently) {
    KRV_REPORT_ERROR_INTERNAL("Failed to register font %.*s", static_cast<int>(name.size()),
                              name.data());
  }
  return registered;
}

bool KRVResources::lazyRegisterFontWithName(std::string_view name) {
  {
    std::lock_guard<std::mutex> lock(fontsMutex_);
    auto waiting = fontsToRegister_.find(name);
    if (waiting == fontsToRegister_.end()) return false;
    // The name leaves the set before registration and outside the lock, so each waiting name is
    // tried once even if registration fails, and two concurrent callers cannot both try it. The
    // answer only says the name was waiting, not that registration worked.
    fontsToRegister_.erase(waiting);
  }
  registerFontWithName(name, /*failSilently=*/true);
  return true;
}

std::optional<platform::TextFont> KRVResources::fontWithName(std::string_view name, double size) {
  lazyRegisterFontWithName(name);
  return platform::FontRegistry::fontWithName(name, size);
}

platform::TextFont KRVResources::copyOfFontWithName(std::string_view name, double size) {
  if (std::optional<platform::TextFont> font = fontWithName(name, size)) return *font;
  return platform::FontRegistry::systemFont(size);
}

std::unique_ptr<krvcore::renderer::ResourceFinder> KRVResources::resourceFinder() const {
  return std::make_unique<krvcore::renderer::ios::IOSResourceFinder>(bundle());
}

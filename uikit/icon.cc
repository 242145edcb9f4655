/*
 * Turns an icon type number into names, labels, images and bar button items by indexing one fixed
 * table. Images come from an installed VNTResourceLoader when one is set, and from the kit
 * resources otherwise. imageWithType adds the file prefix and orientation mirroring,
 * templateImageWithType moves the mirroring into the pixels, and the bar button builders attach
 * the type's identifier, label and insets through identify. The loader sits in one process-wide
 * slot that every lookup reads.
 */
#include "uikit/icon.h"

#include <utility>

#include "uikit/image_blend.h"
#include "uikit/resources.h"
#include "uikit/utilities.h"

namespace {

struct IconEntry {
  const char* identifier;
  uint64_t stringID;
  bool mirrored;
};

// By type: the identifier, the index of its label in the core string table, and whether the
// icon has a direction that turns in right-to-left layouts.
constexpr IconEntry kIcons[] = {
    {"ic_add", 7, false},           {"ic_arrow_back", 2, true},
    {"ic_arrow_forward", 1, true},  {"ic_volume_down", 28, true},
    {"ic_volume_mute", 9, true},    {"ic_volume_off", 12, true},
    {"ic_volume_up", 15, true},     {"ic_cancel", 13, false},
    {"ic_check", 17, false},        {"ic_chevron_left", 18, true},
    {"ic_chevron_right", 19, true}, {"ic_clear", 23, false},
    {"ic_close", 11, false},        {"ic_create", 24, false},
    {"ic_delete", 27, false},       {"ic_email", 29, false},
    {"ic_help", 5, false},          {"ic_info", 10, false},
    {"ic_keyboard", 6, false},      {"ic_menu", 3, false},
    {"ic_more_vert", 25, false},    {"ic_person", 8, false},
    {"ic_refresh", 16, true},       {"ic_reply", 26, true},
    {"ic_reply_all", 22, true},     {"ic_search", 4, false},
    {"ic_settings", 14, false},     {"ic_star", 20, false},
    {"ic_textsms", 21, true},
};
// Entry indexes the table directly by type, so the table must hold exactly one row for each type
// from 0 through kLastType. A new type needs both a row and a larger kLastType.
static_assert(std::size(kIcons) == KRVx_VNTIcon::kLastType + 1);

// The row of ic_more_vert in kIcons, the only type that gets layout insets.
constexpr uint64_t kMoreVertType = 20;

// Any type past kLastType, up to UINT64_MAX, gets null, which the callers turn into nullopt,
// nullptr or kNoStringID.
const IconEntry* Entry(uint64_t type) { return type <= KRVx_VNTIcon::kLastType ? &kIcons[type] : nullptr; }

std::shared_ptr<VNTResourceLoader>& LoaderSlot() {
  // Allocated once and never deleted, so the slot is never destroyed during program exit.
  static auto* slot = new std::shared_ptr<VNTResourceLoader>();
  return *slot;
}

}  // namespace

void KRVx_VNTIcon::setResourceLoader(std::shared_ptr<VNTResourceLoader> loader) {
  LoaderSlot() = std::move(loader);
}

std::shared_ptr<VNTResourceLoader> KRVx_VNTIcon::resourceLoader() { return LoaderSlot(); }

KRVx_VNTIcon::ImagePtr KRVx_VNTIcon::imageWithName(const std::string& name,
                                                   const std::optional<platform::Color>& color) {
  ImagePtr image;
  // An installed loader's answer is final, even when it is null; there is no fallback to the kit
  // resources.
  if (auto loader = LoaderSlot()) {
    image = loader->imageWithName(name);
  } else {
    // The kit resources take single names only, so an application's name cannot reach files
    // outside the kit bundles. The icons live in the core bundle.
    const auto& resources = KRVx_ZOVResources::sharedInstance();
    image = resources->imageWithResourceName(name, std::nullopt);
    // The general resource lookup comes first, and the core bundle is the fallback.
    if (!image) image = resources->coreImageWithResourceName(name);
  }
  if (image && color) return tintImage(image, *color);
  return image;
}

KRVx_VNTIcon::ImagePtr KRVx_VNTIcon::imageWithType(uint64_t type,
                                                   const std::optional<platform::Color>& color,
                                                   bool mirrorForRTL) {
  auto name = fileNameForType(type);
  // An unknown type stops here, before any loader or resource lookup.
  if (!name) return nullptr;
  ImagePtr image = imageWithName(*name, color);
  // Mirroring here only sets the UpMirrored orientation through KRVx_ZOVFlippedImageForRTL; the
  // pixels are left as they are.
  if (image && mirrorForRTL && shouldMirrorIconOfType(type)) {
    return KRVx_ZOVFlippedImageForRTL(*image);
  }
  return image;
}

KRVx_VNTIcon::ImagePtr KRVx_VNTIcon::tintImage(const ImagePtr& image, const platform::Color& color) {
  return image ? KRVx_ZOVColorBlendImage(*image, color) : nullptr;
}

KRVx_VNTIcon::ImagePtr KRVx_VNTIcon::templateImageWithType(uint64_t type) {
  ImagePtr image = imageWithType(type, std::nullopt);
  if (!image) return nullptr;
  // A template keeps only its shape, so the mirroring goes into the pixels.
  if (shouldMirrorIconOfType(type)) image = KRVx_ZOVFlippedTemplateImageForRTL(*image);
  return image->withRenderingMode(platform::ImageRenderingMode::kAlwaysTemplate);
}

KRVx_VNTIcon::ImagePtr KRVx_VNTIcon::templateImageWithName(const std::string& name) {
  ImagePtr image = imageWithName(name, std::nullopt);
  return image ? image->withRenderingMode(platform::ImageRenderingMode::kAlwaysTemplate) : nullptr;
}

KRVx_VNTIcon::ItemPtr KRVx_VNTIcon::barButtonItemWithImage(ImagePtr image, Action action) {
  return std::make_shared<KRVx_ZOVUIBarButtonItem>(
      std::move(image), platform::BarButtonItemStyle::kPlain, std::move(action));
}

void KRVx_VNTIcon::identify(uint64_t type, KRVx_ZOVUIBarButtonItem& item) {
  // An unknown type still yields a working item, just without identifier text, label or insets.
  item.setAccessibilityIdentifier(identifierForType(type).value_or(""));
  item.setAccessibilityLabel(accessibilityLabelForType(type));
  applyLayoutInsetsForType(type, item);
}

KRVx_VNTIcon::ItemPtr KRVx_VNTIcon::barButtonItemWithType(
    uint64_t type, const std::optional<platform::Color>& color, Action action) {
  // A missing image, for example from a loader that lacks it, still gives an item that carries its
  // identity.
  auto item = barButtonItemWithImage(imageWithType(type, color), std::move(action));
  identify(type, *item);
  return item;
}

KRVx_VNTIcon::ItemPtr KRVx_VNTIcon::templateBarButtonItemWithType(uint64_t type, Action action) {
  auto item = barButtonItemWithImage(templateImageWithType(type), std::move(action));
  identify(type, *item);
  return item;
}

KRVx_VNTIcon::ItemPtr KRVx_VNTIcon::barButtonItemWithTypeOnBackgroundColorGroup(
    uint64_t type, const KRVx_VNTColorGroup& group, Action action) {
  std::optional<platform::Color> color;
  // When no legible text colour comes back, color stays empty and the icon keeps the image's own
  // colours.
  if (auto text = KRVx_VNTColorGroup::textColorOnColor(group.regularColor(), 1.0,
                                                       KRVx_VNTTextColorOptionLargeText)) {
    color = text->rgbaComponents();
  }
  return barButtonItemWithType(type, color, std::move(action));
}

std::optional<std::string> KRVx_VNTIcon::identifierForType(uint64_t type) {
  const IconEntry* entry = Entry(type);
  if (!entry) return std::nullopt;
  return std::string(entry->identifier);
}

std::optional<std::string> KRVx_VNTIcon::fileNameForType(uint64_t type) {
  auto identifier = identifierForType(type);
  if (!identifier) return std::nullopt;
  return "zov_" + *identifier;
}

uint64_t KRVx_VNTIcon::localizedStringIDForType(uint64_t type) {
  const IconEntry* entry = Entry(type);
  return entry ? entry->stringID : kNoStringID;
}

std::optional<std::string> KRVx_VNTIcon::accessibilityLabelForType(uint64_t type) {
  const uint64_t index = localizedStringIDForType(type);
  // The sentinel is checked before the core string table is consulted.
  if (index == kNoStringID) return std::nullopt;
  return KRVx_ZOVResources::sharedInstance()->coreStringForID(index);
}

bool KRVx_VNTIcon::shouldMirrorIconOfType(uint64_t type) {
  const IconEntry* entry = Entry(type);
  // All of these must hold: a mirrored row, a right-to-left layout, and support for full
  // mirroring.
  return entry && entry->mirrored && KRVx_ZOVShouldLayoutForRTL() &&
         KRVx_ZOVRTLCanSupportFullMirroring();
}

void KRVx_VNTIcon::applyLayoutInsetsForType(uint64_t type, KRVx_ZOVUIBarButtonItem& item) {
  if (type != kMoreVertType) return;
  // Left -3, and right -11 on a pad idiom or -7 otherwise; every other type keeps the item's
  // default insets.
  item.setLayoutInsets(platform::EdgeInsets{0, -3, 0, KRVx_ZOVIsPad() ? -11.0 : -7.0});
}

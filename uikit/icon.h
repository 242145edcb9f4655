#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/ui/bar_button_item.h"
#include "uikit/color_group.h"

// Where the icons' images come from, when an application supplies them itself.
class VNTResourceLoader {
 public:
  virtual ~VNTResourceLoader() = default;
  virtual std::shared_ptr<const platform::Image> imageWithName(const std::string& name) = 0;
};

// A loader that has no images.
class KRVVNTStubResourceLoader : public VNTResourceLoader {
 public:
  std::shared_ptr<const platform::Image> imageWithName(const std::string&) override {
    return nullptr;
  }
};

// A bar button item with an accessibility identifier and layout insets of its own.
class KRVx_ZOVUIBarButtonItem : public platform::BarButtonItem {
 public:
  using BarButtonItem::BarButtonItem;
  const platform::EdgeInsets& layoutInsets() const { return layoutInsets_; }
  void setLayoutInsets(const platform::EdgeInsets& insets) { layoutInsets_ = insets; }

 private:
  platform::EdgeInsets layoutInsets_;
};

// The kits' standard icons: a type (add, back arrow, close, search...) becomes a coloured
// image, a template image or a bar button item with its accessibility identifier and label,
// mirrored in right-to-left layouts where the icon has a direction. Main thread only.
class KRVx_VNTIcon {
 public:
  using ImagePtr = std::shared_ptr<const platform::Image>;
  using ItemPtr = std::shared_ptr<KRVx_ZOVUIBarButtonItem>;
  using Action = platform::BarButtonItem::Action;
  static constexpr uint64_t kNoStringID = 4294967295u;
  static constexpr uint64_t kLastType = 28;

  static void setResourceLoader(std::shared_ptr<VNTResourceLoader> loader);
  static std::shared_ptr<VNTResourceLoader> resourceLoader();

  // The named image (the loader's, else the kit resources'), in the colour's silhouette when a
  // colour is given. Names are single names: one with "/" or ".." finds nothing.
  static ImagePtr imageWithName(const std::string& name, const std::optional<platform::Color>& color);
  static ImagePtr imageWithType(uint64_t type, const std::optional<platform::Color>& color,
                                bool mirrorForRTL = true);
  static ImagePtr tintImage(const ImagePtr& image, const platform::Color& color);
  static ImagePtr templateImageWithType(uint64_t type);
  static ImagePtr templateImageWithName(const std::string& name);

  static ItemPtr barButtonItemWithImage(ImagePtr image, Action action);
  static ItemPtr barButtonItemWithType(uint64_t type, const std::optional<platform::Color>& color,
                                       Action action);
  static ItemPtr templateBarButtonItemWithType(uint64_t type, Action action);
  // The icon in the legible text colour (large-text rule) on the group's regular colour.
  static ItemPtr barButtonItemWithTypeOnBackgroundColorGroup(uint64_t type,
                                                             const KRVx_VNTColorGroup& group,
                                                             Action action);

  static std::optional<std::string> identifierForType(uint64_t type);
  static std::optional<std::string> fileNameForType(uint64_t type);
  static uint64_t localizedStringIDForType(uint64_t type);
  static std::optional<std::string> accessibilityLabelForType(uint64_t type);
  static bool shouldMirrorIconOfType(uint64_t type);
  static void applyLayoutInsetsForType(uint64_t type, KRVx_ZOVUIBarButtonItem& item);

 private:
  static void identify(uint64_t type, KRVx_ZOVUIBarButtonItem& item);
};

/*
 * Turns a view tree into a keyed Value dictionary and rebuilds it. On encoding, the ClassRegistry
 * names a view's dynamic type; on decoding, it makes the view from that name. EncodeView writes
 * the class, the base state through encodeWithCoder, and the archives of subviews whose classes
 * are registered. DecodeView makes the view, sets its frame, adds its decoded subviews, and only
 * then applies decodeWithCoder. Subview references are indices into the kept subviews, so encoding
 * and decoding both depend on the same subviews being left out.
 */
#include "platform/ui/view_coding.h"

#include <typeindex>
#include <vector>

#include "platform/foundation/class_registry.h"
#include "platform/ui/rect_value.h"

namespace platform {

namespace {

// Registers plain View under the archive class name, so plain views are encoded and can be made
// again.
const ClassRegistration<View> kPlainViewRegistration(kViewArchiveClassName);

constexpr const char kClassKey[] = "class";
constexpr const char kSubviewsKey[] = "subviews";

// The subviews an archive keeps: those of registered classes.
std::vector<const View*> ArchivedSubviews(const View& view) {
  std::vector<const View*> kept;
  for (const auto& subview : view.subviews()) {
    // A subview whose dynamic type has no registered name is skipped, which moves the reference
    // index of each later subview down by one.
    if (ClassRegistry::shared().nameOfType(std::type_index(typeid(*subview)))) {
      kept.push_back(subview.get());
    }
  }
  return kept;
}

}  // namespace

// Apart from the frame, a key is written only when its value differs from the default that
// decodeWithCoder falls back to. A missing key therefore decodes to that same default.
void View::encodeWithCoder(Value& coder) const {
  coder.set("frame", ValueWithRect(frame()));
  if (isHidden()) coder.set("hidden", true);
  if (alpha() != 1) coder.set("alpha", alpha());
  if (tag_ != 0) coder.set("tag", tag_);
  if (!userInteractionEnabled_) coder.set("userInteractionEnabled", false);
  if (clipsToBounds()) coder.set("clipsToBounds", true);
  if (autoresizingMask_ != kViewAutoresizingNone) coder.set("autoresizingMask", autoresizingMask_);
  if (auto color = backgroundColor()) {
    coder.set("backgroundColor", Value::Array{color->red, color->green, color->blue, color->alpha});
  }
}

void View::decodeWithCoder(const Value& coder) {
  setHidden(coder["hidden"].boolValue(false));
  setAlpha(coder["alpha"].doubleValue(1));
  tag_ = coder["tag"].intValue(0);
  userInteractionEnabled_ = coder["userInteractionEnabled"].boolValue(true);
  setClipsToBounds(coder["clipsToBounds"].boolValue(false));
  // The mask is stored as an integer and narrowed back to 32 bits.
  autoresizingMask_ = static_cast<uint32_t>(coder["autoresizingMask"].intValue(0));
  const Value& color = coder["backgroundColor"];
  // A colour is applied only when it is a four-element array (red, green, blue, alpha); any other
  // value leaves the view's background unchanged.
  if (color.isArray() && color.size() == 4) {
    setBackgroundColor(Color{color.at(0).doubleValue(), color.at(1).doubleValue(),
                             color.at(2).doubleValue(), color.at(3).doubleValue()});
  }
}

Value EncodeView(const View& view) {
  auto name = ClassRegistry::shared().nameOfType(std::type_index(typeid(view)));
  // An unregistered class gives a null Value rather than a dictionary, so the parent's loop
  // appends nothing usable for it.
  if (!name) return {};
  Value archive = Value::Dictionary{};
  archive.set(kClassKey, *name);
  view.encodeWithCoder(archive);
  Value subviews = Value::Array{};
  for (const View* subview : ArchivedSubviews(view)) subviews.append(EncodeView(*subview));
  // The subviews key is written only when at least one subview was kept.
  if (subviews.size() > 0) archive.set(kSubviewsKey, std::move(subviews));
  return archive;
}

std::shared_ptr<View> DecodeView(const Value& archive) {
  const Value* name = archive.find(kClassKey);
  if (!name || !name->isString()) return nullptr;
  auto view = ClassRegistry::shared().create<View>(*name->asString());
  if (!view) return nullptr;
  // The frame goes in before subviews and base state; a missing or unreadable frame becomes an
  // empty Rect.
  view->setUp(RectFromValue(archive["frame"]).value_or(Rect()));
  if (const Value* subviews = archive.find(kSubviewsKey); subviews && subviews->isArray()) {
    for (const auto& child : *subviews->asArray()) {
      // One damaged subview spoils the tree: references by place would go astray.
      auto subview = DecodeView(child);
      if (!subview) return nullptr;
      view->addSubview(subview);
    }
  }
  // Base state is decoded last, after the subviews are in place, so references to subviews can
  // resolve against them.
  view->decodeWithCoder(archive);
  return view;
}

void EncodeSubviewReference(Value& coder, const std::string& key, const View& view,
                            const View* subview) {
  const auto subviews = ArchivedSubviews(view);
  for (size_t i = 0; i < subviews.size(); ++i) {
    if (subviews[i] == subview) {
      // The stored index counts only archived subviews. For example, with an unregistered label at
      // place 1, the third subview is written as 1.
      coder.set(key, i);
      return;
    }
  }
}

std::shared_ptr<View> DecodeSubviewReference(const Value& coder, const std::string& key,
                                             const View& view) {
  const Value* index = coder.find(key);
  if (!index || !index->isInt()) return nullptr;
  int64_t i = index->intValue();
  // A negative or too-large index gives null instead of reading outside the subviews.
  if (i < 0 || static_cast<size_t>(i) >= view.subviews().size()) return nullptr;
  return view.subviews()[static_cast<size_t>(i)];
}

}  // namespace platform

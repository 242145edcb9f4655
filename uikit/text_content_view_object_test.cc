/*
 * Checks the text object's defaults and factories, trait merging, accessible colour choice and
 * description, plus the element kind and height helpers and base view reuse. The helper classes
 * pair an object subclass with its own view class, to show that the padding follows the named
 * class, and give an object that stores no element kind. Square makes a blank RGB image with a
 * whole-number side.
 */
#include "uikit/text_content_view_object.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>

#include "platform/graphics/bitmap_context.h"
#include "platform/text/text_drawing.h"
#include "uikit/resources.h"
#include "uikit/text_content_view.h"
#include "uikit/typography.h"

namespace {

// A view class of its own padding, named by an object subclass.
class WidePaddingClass : public KRVx_ZOVTextContentViewClass {
 public:
  // Four different values, so an inset taken from the wrong edge or from the default class shows.
  platform::EdgeInsets padding() const override { return {5, 6, 7, 8}; }
};

class WidePaddingObject : public KRVx_ZOVTextContentViewObject {
 public:
  const KRVx_ZOVContentViewClass& contentViewClass() const override {
    // A function-local static gives one class instance with a stable address for as long as the
    // program runs.
    static const WidePaddingClass kClass;
    return kClass;
  }
};

// An object that leaves out the optional element kind.
class KindlessObject : public ZOVContentViewObject {
 public:
  const KRVx_ZOVContentViewClass& contentViewClass() const override {
    return KRVx_ZOVBaseContentView::viewClass();
  }
};

// The side is truncated to a whole pixel count, and the image is made at scale 1.
std::shared_ptr<const platform::Image> Square(double side) {
  return platform::BitmapContext::createRGB(static_cast<int>(side), static_cast<int>(side))
      ->makeImage(1.0);
}

}  // namespace

TEST_CASE("Content objects are items unless they say otherwise; a class without heights gives 0") {
  KRVx_ZOVBaseContentViewObject base;
  auto text = KRVx_ZOVTextContentViewObject::objectWithTitle("Title");
  KindlessObject kindless;
  CHECK(KRVx_ZOVElementKindOfObject(base) == KRVx_ZOVElementKindItem);
  CHECK(KRVx_ZOVElementKindOfObject(*text) == KRVx_ZOVElementKindItem);
  CHECK(KRVx_ZOVElementKindOfObject(kindless) == KRVx_ZOVElementKindItem);
  // Setting a kind on an object that stores none changes nothing: the helper still reports an
  // item.
  kindless.setElementKind(KRVx_ZOVElementKindHeader);
  CHECK(KRVx_ZOVElementKindOfObject(kindless) == KRVx_ZOVElementKindItem);
  base.setElementKind(KRVx_ZOVElementKindFooter);
  CHECK(KRVx_ZOVElementKindOfObject(base) == KRVx_ZOVElementKindFooter);

  // The base class gives no height and the helper reports 0, while the text class measures the
  // title to a positive height.
  CHECK(KRVx_ZOVHeightForObject(base, 320) == 0);
  CHECK(KRVx_ZOVHeightForObject(*text, 320) > 0);
}

TEST_CASE("A text object made with a title alone has the defaults and its view class's padding") {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title");
  const auto& resources = KRVx_ZOVResources::sharedInstance();
  REQUIRE(object->title());
  CHECK(object->title()->string() == "Title");
  CHECK_FALSE(object->subtitle());
  CHECK(object->image() == nullptr);
  CHECK(object->textColor() == resources->darkTextColor());
  CHECK(object->detailTextColor() == resources->lightTextColor());
  CHECK(object->numberOfTextLines() == -1);
  CHECK(object->numberOfDetailTextLines() == -1);
  CHECK(object->imageMargin() == 10);
  CHECK(object->isEnabled());
  CHECK(object->shouldLayoutForRTL());
  CHECK(object->isAccessibilityElement());
  // The card padding of 16 on each edge, as the shared text class answers it in this run.
  CHECK(object->padding() == platform::EdgeInsets{16, 16, 16, 16});
  // Compared by address: the class is one shared instance.
  CHECK(&object->contentViewClass() == &KRVx_ZOVTextContentViewClass::shared());

  // A subclass naming another view class gets that class's padding, through every factory.
  auto wide = KRVx_ZOVTextContentViewObject::objectWithTitle<WidePaddingObject>("Title", "Sub");
  CHECK(wide->padding() == platform::EdgeInsets{5, 6, 7, 8});
  REQUIRE(wide->subtitle());
  CHECK(wide->subtitle()->string() == "Sub");
  // The traits factory runs the same initialiser, so the subclass padding and the image arrive
  // too.
  auto traited = KRVx_ZOVTextContentViewObject::objectWithTitle<WidePaddingObject>(
      "Title", Square(10), platform::kAccessibilityTraitLink);
  CHECK(traited->padding() == platform::EdgeInsets{5, 6, 7, 8});
  CHECK(traited->image() != nullptr);
}

TEST_CASE("Traits given to the initialiser are added to the object's own") {
  auto object = std::make_shared<KRVx_ZOVTextContentViewObject>();
  // Traits set before initialising survive, because the initialiser ors the given ones in.
  object->setAccessibilityTraits(platform::kAccessibilityTraitStaticText);
  object->initWithTitle("Title", "Sub", nullptr, platform::kAccessibilityTraitButton);
  CHECK(object->accessibilityTraits() ==
        (platform::kAccessibilityTraitStaticText | platform::kAccessibilityTraitButton));
  auto made = KRVx_ZOVTextContentViewObject::objectWithTitle("T", "S", Square(4),
                                                             platform::kAccessibilityTraitHeader);
  // A fresh object brings no traits of its own, so only the given one is set.
  CHECK(made->accessibilityTraits() == platform::kAccessibilityTraitHeader);
}

TEST_CASE("Accessible text colours keep each alpha; no background changes nothing") {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Title", "Sub");
  object->setTextColor(platform::Color{0.2, 0.2, 0.2, 0.5});
  object->setDetailTextColor(std::nullopt);
  // An empty background leaves both the set colour and the missing subtitle colour as they were.
  object->setAccessibleTextColorsForBackgroundColor(std::nullopt);
  CHECK(object->textColor() == platform::Color{0.2, 0.2, 0.2, 0.5});
  CHECK_FALSE(object->detailTextColor());

  // On black, white text reads at half alpha; the subtitle had no colour and takes alpha 1.
  object->setAccessibleTextColorsForBackgroundColor(platform::ColorObject::rgb(0, 0, 0));
  REQUIRE(object->textColor());
  CHECK(object->textColor()->red == doctest::Approx(1));
  CHECK(object->textColor()->alpha == doctest::Approx(0.5));
  REQUIRE(object->detailTextColor());
  CHECK(object->detailTextColor()->red == doctest::Approx(1));
  CHECK(object->detailTextColor()->alpha == doctest::Approx(1));

  // On white the same colours turn black.
  object->setAccessibleTextColorsForBackgroundColor(platform::ColorObject::rgb(1, 1, 1));
  CHECK(object->textColor()->red == doctest::Approx(0));
  CHECK(object->detailTextColor()->red == doctest::Approx(0));
}

TEST_CASE("A text object describes itself with its class, address, title and subtitle") {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle("Top\nline", "Below");
  const std::string description = object->description();
  // Prefix match at position 0; the address varies, so only its 0x start is checked.
  CHECK(description.rfind("<KRVx_ZOVTextContentViewObject: 0x", 0) == 0);
  // The newline in the title is followed by a two-space indent.
  CHECK(description.find("> {\n  title: \"Top\n  line\",\n  subtitle: \"Below\",\n}") !=
        std::string::npos);
}

TEST_CASE("A base view keeps the object it shows until it is reused") {
  auto view = std::dynamic_pointer_cast<KRVx_ZOVBaseContentView>(
      KRVx_ZOVBaseContentView::viewClass().makeView({0, 0, 100, 40}));
  REQUIRE(view);
  auto object = std::make_shared<KRVx_ZOVBaseContentViewObject>();
  view->updateViewWithObject(object);
  view->setAccessibilityTraits(platform::kAccessibilityTraitButton);
  view->setSelected(true);
  view->setHighlighted(true);
  CHECK(view->object() == object);
  CHECK(view->isSelected());
  CHECK(view->isHighlighted());
  // Reuse drops the object and resets the traits to none; selection and highlight are not checked
  // afterwards.
  view->prepareForReuse();
  CHECK(view->object() == nullptr);
  CHECK(view->accessibilityTraits() == platform::kAccessibilityTraitNone);
}

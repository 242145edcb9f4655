/*
 * Tests the view archive round trip. A tree that mixes registered and unregistered classes is
 * encoded, a subview reference is written beside it, and the decoded copy is checked for classes,
 * base state, kept subviews and resolved references. Other cases show that unknown classes,
 * non-view classes and damaged subviews decode to null, and that the semantic content attribute
 * decides a view's layout direction.
 */
#include "platform/ui/view_coding.h"

#include <doctest/doctest.h>

#include "platform/foundation/class_registry.h"
#include "platform/ui/label.h"

namespace platform {
namespace {

// A view class that registers itself, so archives can make it again.
class ArchivedPanel : public View {};
// Registers ArchivedPanel with View as its base, so DecodeView can make it from its name.
const ClassRegistration<ArchivedPanel, View> kArchivedPanelRegistration("ArchivedPanel");

TEST_CASE("view archives rebuild the tree with its classes and base state") {
  auto root = View::make<ArchivedPanel>(Rect(10, 20, 300, 200));
  root->setTag(7);
  root->setAlpha(0.5);
  root->setClipsToBounds(true);
  root->setBackgroundColor(Color{1, 0, 0, 1});
  auto first = View::create(Rect(0, 0, 50, 40));
  first->setHidden(true);
  first->setUserInteractionEnabled(false);
  first->setAutoresizingMask(kViewAutoresizingFlexibleWidth);
  root->addSubview(first);
  first->addSubview(View::make<ArchivedPanel>(Rect(1, 2, 3, 4)));
  // A label's class is not registered: it is left out, and references count past it.
  root->addSubview(Label::create(Rect(0, 40, 100, 20)));
  auto last = View::create(Rect(0, 60, 100, 20));
  root->addSubview(last);

  Value archive = EncodeView(*root);
  // References are written into a copy of the archive, and that copy is decoded, so the extra keys
  // sit beside the archived ones.
  Value references = archive;
  EncodeSubviewReference(references, "last", *root, last.get());
  EncodeSubviewReference(references, "stranger", *root, View::create().get());
  // last is root's third subview, but the label before it is not archived, so its index is 1.
  CHECK(references["last"].intValue(-1) == 1);
  // A view that is not a subview of root writes nothing under its key.
  CHECK(references.find("stranger") == nullptr);

  auto copy = DecodeView(references);
  REQUIRE(std::dynamic_pointer_cast<ArchivedPanel>(copy));
  CHECK(copy->frame() == Rect(10, 20, 300, 200));
  CHECK(copy->tag() == 7);
  CHECK(copy->alpha() == 0.5);
  CHECK(copy->clipsToBounds());
  CHECK(copy->backgroundColor() == Color{1, 0, 0, 1});
  // Only two subviews come back, because the label was left out of the archive.
  REQUIRE(copy->subviews().size() == 2);
  const auto& firstCopy = copy->subviews()[0];
  CHECK(firstCopy->isHidden());
  CHECK_FALSE(firstCopy->isUserInteractionEnabled());
  CHECK(firstCopy->autoresizingMask() == kViewAutoresizingFlexibleWidth);
  REQUIRE(firstCopy->subviews().size() == 1);
  CHECK(std::dynamic_pointer_cast<ArchivedPanel>(firstCopy->subviews()[0]));
  CHECK(firstCopy->subviews()[0]->frame() == Rect(1, 2, 3, 4));
  // The reference resolves against the decoded copy's own subviews and yields the rebuilt last
  // view.
  CHECK(DecodeSubviewReference(references, "last", *copy) == copy->subviews()[1]);
  CHECK(copy->subviews()[1]->frame() == Rect(0, 60, 100, 20));
  CHECK(DecodeSubviewReference(references, "missing", *copy) == nullptr);
}

TEST_CASE("view archives of unknown classes or damaged subviews make nothing") {
  CHECK(EncodeView(*Label::create()).isNull());
  CHECK(DecodeView(Value()) == nullptr);
  Value unknown = Value::Dictionary{{"class", "NoSuchView"}};
  CHECK(DecodeView(unknown) == nullptr);
  // A class that exists but is no view is refused too.
  ClassRegistry::shared().registerClass<Rect>("ArchivedNonView");
  CHECK(DecodeView(Value::Dictionary{{"class", "ArchivedNonView"}}) == nullptr);
  Value damaged = EncodeView(*View::create(Rect(0, 0, 10, 10)));
  // One subview of an unknown class among valid ones makes the whole decode fail.
  damaged.set("subviews", Value::Array{EncodeView(*View::create()), unknown});
  CHECK(DecodeView(damaged) == nullptr);
  Value reference = Value::Dictionary{{"bar", 5}};
  // The key holds an index, but 5 is out of range for a view with no subviews.
  CHECK(DecodeSubviewReference(reference, "bar", *View::create()) == nullptr);
}

TEST_CASE("view semantic attribute decides the effective layout direction") {
  struct Case {
    SemanticContentAttribute attribute;
    UserInterfaceLayoutDirection application;
    UserInterfaceLayoutDirection expected;
  };
  using D = UserInterfaceLayoutDirection;
  using A = SemanticContentAttribute;
  const Case cases[] = {
      {A::kUnspecified, D::kRightToLeft, D::kRightToLeft},
      {A::kSpatial, D::kLeftToRight, D::kLeftToRight},
      {A::kForceLeftToRight, D::kRightToLeft, D::kLeftToRight},
      {A::kForceRightToLeft, D::kLeftToRight, D::kRightToLeft},
  };
  // The application's layout direction is global, so it is saved here and restored after the
  // cases.
  const D before = InterfaceEnvironment::layoutDirection();
  for (const auto& c : cases) {
    CAPTURE(static_cast<int>(c.attribute));
    InterfaceEnvironment::setLayoutDirection(c.application);
    auto view = View::create();
    CHECK(view->semanticContentAttribute() == A::kUnspecified);
    view->setSemanticContentAttribute(c.attribute);
    // Unspecified and spatial follow the application's direction; the two forced attributes
    // override it.
    CHECK(view->effectiveUserInterfaceLayoutDirection() == c.expected);
  }
  InterfaceEnvironment::setLayoutDirection(before);
}

}  // namespace
}  // namespace platform

// Shadows, rounded corners, borders and z order of drawn layer trees, and the new keys'
// animations.
#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/animation/layer_renderer.h"
#include "platform/animation/shape_layer.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "platform/graphics/shadow_blur.h"
#include "platform/graphics/shape_path.h"

namespace layer_shadow_cases {

using platform::Color;
using platform::Layer;
using platform::Rect;
using platform::ShapePath;

// Takes the low byte of the packed pixel, which these tests treat as alpha, as a fraction from 0
// to 1, so a low byte of 0xFF gives 1.0.
double AlphaAt(const platform::Image& image, int x, int y) {
  return (image.rgbaAt(x, y) & 0xFF) / 255.0;
}

// A transparent root of the size with one shadow-casting layer in it.
struct Scene {
  std::shared_ptr<Layer> root = Layer::create();
  std::shared_ptr<Layer> caster = Layer::create();

  // The shadow starts opaque black with no offset, so each test begins from full strength centred
  // under the caster and changes only what it checks.
  Scene(double size, const Rect& frame) {
    root->setBounds(Rect(0, 0, size, size));
    caster->setFrame(frame);
    caster->setShadowColor(Color{0, 0, 0, 1});
    caster->setShadowOpacity(1);
    caster->setShadowOffset({0, 0});
    root->addSublayer(caster);
  }

  // A scale of 2 doubles the pixel size of every point measure, so the checks multiply their
  // coordinates by the scale.
  std::shared_ptr<platform::Image> render(double scale = 1) const {
    return platform::LayerRenderer().renderImage(*root, scale);
  }
};

// Sums alpha over every pixel, e.g. a fully covered 20 by 20 square at scale 1 totals 400, the
// coverage the blur test expects to be kept.
double TotalAlpha(const platform::Image& image) {
  double total = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) total += AlphaAt(image, x, y);
  }
  return total;
}

TEST_CASE("a layer's shadow spreads as its radius says and keeps the shape's coverage") {
  // A bare layer with a square shadow path: the image holds the shadow alone.
  struct Case {
    double radius;
    double scale;
  };
  // Radius 0 gives a hard edge, radii 2 and 6 at scale 1 show the reach growing, and radius 6 at
  // scale 2 checks that reach is measured in points rather than pixels.
  const Case cases[] = {{0, 1}, {2, 1}, {6, 1}, {6, 2}};
  // Starting below zero lets the first scale-1 case pass the growth check whatever its reach.
  double previousReach = -1;
  for (const Case& c : cases) {
    CAPTURE(c.radius);
    CAPTURE(c.scale);
    Scene scene(80, Rect(30, 30, 20, 20));
    scene.caster->setShadowRadius(c.radius);
    // The path is in the caster's own coordinates, so it covers exactly the frame from 30 to 50 in
    // the root.
    scene.caster->setShadowPath(ShapePath::rect(Rect(0, 0, 20, 20)));
    auto image = scene.render(c.scale);
    REQUIRE(image);
    const double s = c.scale;
    // The blur moves coverage about without losing or adding any.
    CHECK(TotalAlpha(*image) == doctest::Approx(400 * s * s).epsilon(0.01));
    // The middle of the square stays dark; its edge is half covered once blurred.
    CHECK(AlphaAt(*image, int(40 * s), int(40 * s)) > 0.95);
    // With no blur, pixel column 30 lies wholly inside the square and is fully covered, so the
    // half-coverage check applies only once blurred.
    if (c.radius > 0) {
      CHECK(AlphaAt(*image, int(30 * s), int(40 * s)) == doctest::Approx(0.5).epsilon(0.12));
    }
    // Beyond twice the radius (four spreads of the Gaussian) almost nothing is left, and what
    // reaches past the edge grows with the radius, in points whatever the scale.
    const int row = int(40 * s);
    int reach = 0;
    // Scans left from the column just outside the edge down to column 0, keeping the farthest
    // column still above 0.02, e.g. if column 24 at scale 1 is the last one, reach is 6.
    for (int x = int(30 * s) - 1; x >= 0; --x) {
      if (AlphaAt(*image, x, row) > 0.02) reach = int(30 * s) - x;
    }
    // Dividing by the scale turns pixels into points; for radius 6 the bound is 6 * 1.3 + 0.5 =
    // 8.3 points, for radius 0 it is 1, allowing a pixel of edge smoothing.
    CHECK(reach / s <= std::max(1.0, c.radius * 1.3 + 0.5));
    // Only scale-1 cases are compared with each other because reach is in pixels, and the scale-2
    // case would double it.
    if (c.scale == 1) {
      CHECK(reach >= previousReach);
      // Radius 6 must reach at least 3.6 points, so the shadow cannot stay hard-edged.
      if (c.radius >= 6) CHECK(reach / s >= c.radius * 0.6);
      previousReach = reach;
    }
    // The pixel reach may not exceed what BlurReach gives for half the radius in pixels, e.g. an
    // argument of 6 for radius 6 at scale 2.
    CHECK(reach <= platform::BlurReach(c.radius * s / 2));
  }
}

TEST_CASE("a layer's shadow follows its path, else the alpha of what it draws, offset and faded") {
  // A round red layer: its background is the circle of its corner radius.
  Scene scene(80, Rect(20, 20, 40, 40));
  scene.caster->setBackgroundColor(Color{1, 0, 0, 1});
  scene.caster->setCornerRadius(20);
  scene.caster->setShadowRadius(2);
  // Moving 6 down puts the shadow circle between 26 and 66, and opacity 0.5 caps its alpha at one
  // half.
  scene.caster->setShadowOffset({0, 6});
  scene.caster->setShadowOpacity(0.5);

  auto alphaShadow = scene.render();
  REQUIRE(alphaShadow);
  // Offset down: below the circle the shadow shows at up to half strength, above it none.
  CHECK(AlphaAt(*alphaShadow, 40, 63) > 0.3);
  CHECK(AlphaAt(*alphaShadow, 40, 63) <= 0.51);
  CHECK(AlphaAt(*alphaShadow, 40, 17) == 0);
  // Opaque red at the centre shows the body is drawn over its shadow.
  CHECK(alphaShadow->rgbaAt(40, 40) == 0xFF0000FF);  // the body lies above its shadow
  // The bounding square's corner lies outside the circle and its shadow.
  CHECK(AlphaAt(*alphaShadow, 22, 26 + 2) < 0.05);

  SUBCASE("a square path casts a square shadow under the round body") {
    // This square covers the whole 40-point frame, so after the offset it reaches (22, 28), a
    // point outside the round body where the shadow shows unhidden.
    scene.caster->setShadowPath(ShapePath::rect(Rect(0, 0, 40, 40)));
    auto pathShadow = scene.render();
    CHECK(AlphaAt(*pathShadow, 22, 28) > 0.4);
    CHECK(AlphaAt(*pathShadow, 40, 63) > 0.3);
  }
  SUBCASE("an empty path casts nothing") {
    // The test expects a default path to cast no shadow, not to fall back to the alpha of what the
    // layer draws.
    scene.caster->setShadowPath(ShapePath());
    auto none = scene.render();
    CHECK(AlphaAt(*none, 40, 63) == 0);
  }
  SUBCASE("a clear shadow colour or no opacity casts nothing") {
    scene.caster->setShadowOpacity(0);
    CHECK(AlphaAt(*scene.render(), 40, 63) == 0);
    scene.caster->setShadowOpacity(1);
    // Opacity is set back to 1 first, so only the cleared colour can explain the missing shadow.
    scene.caster->setShadowColor(std::nullopt);
    CHECK(AlphaAt(*scene.render(), 40, 63) == 0);
  }
  SUBCASE("masking to the bounds cuts the shadow outside them") {
    // Point (40, 63) lies below the bounds, which end at 60, so the mask removes the shadow there.
    scene.caster->setMasksToBounds(true);
    CHECK(AlphaAt(*scene.render(), 40, 63) == 0);
  }
  SUBCASE("the shadow is coloured") {
    scene.caster->setShadowColor(Color{0, 0, 1, 1});
    const uint32_t below = scene.render()->rgbaAt(40, 63);
    // Shifting right by 8 drops the alpha byte; the test expects zero red, zero green and full
    // blue even though the shadow there is only partly opaque.
    CHECK((below >> 8) == 0x0000FF);
  }
}

TEST_CASE("rounded corners, borders and z positions as drawn and hit") {
  // The red inner layer exactly covers the blue round one, so which colour shows tells whether the
  // sublayer is clipped.
  auto root = Layer::create();
  root->setFrame(Rect(0, 0, 40, 20));
  auto round = Layer::create();
  round->setFrame(Rect(0, 0, 20, 20));
  round->setBackgroundColor(Color{0, 0, 1, 1});
  round->setCornerRadius(6);
  root->addSublayer(round);
  auto inner = Layer::create();
  inner->setFrame(Rect(0, 0, 20, 20));
  inner->setBackgroundColor(Color{1, 0, 0, 1});
  round->addSublayer(inner);
  platform::LayerRenderer renderer;

  SUBCASE("the corner radius rounds the clip of a layer masking to its bounds") {
    inner->setHidden(true);
    auto image = renderer.renderImage(*root);
    CHECK(AlphaAt(*image, 0, 0) == 0);  // the background is round even without the clip
    CHECK(image->rgbaAt(10, 10) == 0x0000FFFF);
    inner->setHidden(false);
    CHECK(renderer.renderImage(*root)->rgbaAt(0, 0) == 0xFF0000FF);  // unclipped sublayer
    round->setMasksToBounds(true);
    image = renderer.renderImage(*root);
    // With masking, the clip follows the corner radius: the corner pixels (0, 0) and (19, 19) turn
    // clear while the middle of an edge, (10, 0), stays red.
    CHECK(AlphaAt(*image, 0, 0) == 0);
    CHECK(AlphaAt(*image, 19, 19) == 0);
    CHECK(image->rgbaAt(10, 0) == 0xFF0000FF);
    CHECK(image->rgbaAt(10, 10) == 0xFF0000FF);
  }
  SUBCASE("the border lies inside the bounds above the sublayers") {
    // With no corner radius the border is a plain square band.
    round->setCornerRadius(0);
    round->setBorderWidth(2);
    round->setBorderColor(Color{0, 1, 0, 1});
    auto image = renderer.renderImage(*root);
    // A width of 2 covers columns 0 and 1 in green over the red sublayer; column 2 already shows
    // red, and column 20 lies outside the layer.
    CHECK(image->rgbaAt(0, 10) == 0x00FF00FF);
    CHECK(image->rgbaAt(1, 10) == 0x00FF00FF);
    CHECK(image->rgbaAt(19, 0) == 0x00FF00FF);
    CHECK(image->rgbaAt(2, 10) == 0xFF0000FF);
    CHECK(AlphaAt(*image, 20, 10) == 0);
  }
  SUBCASE("a higher z position draws and hits above later siblings") {
    auto later = Layer::create();
    // The later sibling spans 10 to 30, so the points from 10 to 20 are covered by both it and the
    // round layer.
    later->setFrame(Rect(10, 0, 20, 20));
    later->setBackgroundColor(Color{0, 1, 0, 1});
    root->addSublayer(later);
    // Equal positions keep the sublayers' order.
    CHECK(renderer.renderImage(*root)->rgbaAt(15, 10) == 0x00FF00FF);
    CHECK(root->hitTest({15, 10}) == later);
    // Z position 1 lifts the round layer together with its sublayer above the later sibling, both
    // for drawing and for hit testing.
    round->setZPosition(1);
    CHECK(renderer.renderImage(*root)->rgbaAt(15, 10) == 0xFF0000FF);
    CHECK(root->hitTest({15, 10}) == inner);
    CHECK(root->hitTest({25, 10}) == later);
    CHECK(root->hitTest({5, 10}) == inner);
    inner->setHidden(true);
    // A hidden sublayer is not hit, so the point falls to the round layer; (45, 10) lies outside
    // the 40-point root.
    CHECK(root->hitTest({5, 10}) == round);
    CHECK(root->hitTest({45, 10}) == nullptr);
    // A layer masking to its bounds is not hit through a sublayer reaching past them.
    inner->setHidden(false);
    // The inner frame now reaches 30, past the round layer's 20, so (5, 25) lies only in the part
    // that sticks out.
    inner->setFrame(Rect(0, 0, 30, 30));
    CHECK(root->hitTest({5, 25}) == inner);
    round->setMasksToBounds(true);
    CHECK(root->hitTest({5, 25}) == nullptr);
    CHECK(root->sublayers().front() == round);  // ordering leaves the tree alone
  }
}

TEST_CASE("the new layer keys animate under manual time, the path segment by segment") {
  // Time moves only when the test advances it, so the mid-animation values are exact.
  platform::ManualTimeScope time;
  auto root = Layer::create();
  auto layer = Layer::create();
  root->addSublayer(layer);
  {
    platform::TransactionScope transaction;
    // With actions disabled the starting path is set without animating, giving a fixed start for
    // the blend.
    platform::Transaction::setDisableActions(true);
    layer->setShadowPath(ShapePath::roundedRect(Rect(0, 0, 10, 10), 2));
  }
  {
    platform::TransactionScope transaction;
    // The checks expect the plain midpoint of each pair, e.g. shadow opacity 0 to 0.8 shows 0.4,
    // so the starting radius must be 3 (halfway to 9 is 6) and the starting offset height -3
    // (halfway to 8 is 2.5).
    platform::Transaction::setAnimationDuration(1);
    layer->setShadowOpacity(0.8);
    layer->setShadowRadius(9);
    layer->setShadowOffset({4, 8});
    layer->setCornerRadius(10);
    layer->setBorderWidth(4);
    layer->setZPosition(2);
    layer->setShadowPath(ShapePath::roundedRect(Rect(10, 0, 30, 20), 6));
  }
  time.advanceSeconds(0.5);
  auto shown = layer->presentationLayer();
  CHECK(shown->shadowOpacity() == doctest::Approx(0.4));
  CHECK(shown->shadowRadius() == doctest::Approx(6));
  CHECK(shown->shadowOffset().width == doctest::Approx(2));
  CHECK(shown->shadowOffset().height == doctest::Approx(2.5));
  CHECK(shown->cornerRadius() == doctest::Approx(5));
  CHECK(shown->borderWidth() == doctest::Approx(2));
  CHECK(shown->zPosition() == doctest::Approx(1));
  // Blending segment by segment moves the box halfway: minX from 0 to 10 gives 5, width 10 to 30
  // gives 20, height 10 to 20 gives 15.
  const Rect box = shown->shadowPath()->boundingBox();
  CHECK(box.minX() == doctest::Approx(5));
  CHECK(box.size.width == doctest::Approx(20));
  CHECK(box.size.height == doctest::Approx(15));
  // The model has its new values at once; rasterization is stored as set.
  CHECK(layer->shadowRadius() == 9);
  CHECK_FALSE(layer->shouldRasterize());
  layer->setShouldRasterize(true);
  layer->setRasterizationScale(3);
  CHECK(layer->shouldRasterize());
  CHECK(layer->rasterizationScale() == 3);
  // Past the one-second duration the presentation shows the model's value.
  time.advanceSeconds(1);
  CHECK(layer->presentationLayer()->shadowRadius() == 9);
}

TEST_CASE("a shape layer fills closed paths by its fill rule and strokes in its colour") {
  auto shape = platform::ShapeLayer::create();
  shape->setBounds(Rect(0, 0, 30, 30));
  ShapePath path = ShapePath::rect(Rect(0, 0, 30, 30));
  // An inner rounded rect inside the outer square: under NonZero the test expects the centre
  // filled, and under EvenOdd it becomes a hole.
  path.addRoundedRect(Rect(10, 10, 10, 10), 5);
  shape->setPath(path);
  shape->setFillColor(Color{1, 0, 0, 1});
  shape->setStrokeColor(std::nullopt);
  platform::LayerRenderer renderer;
  // NonZero is the default fill rule.
  CHECK(shape->fillRule() == platform::FillRule::NonZero);
  auto filled = renderer.renderImage(*shape);
  CHECK(filled->rgbaAt(15, 15) == 0xFF0000FF);
  CHECK(filled->rgbaAt(3, 3) == 0xFF0000FF);
  shape->setFillRule(platform::FillRule::EvenOdd);
  auto holed = renderer.renderImage(*shape);
  CHECK(AlphaAt(*holed, 15, 15) == 0);
  CHECK(holed->rgbaAt(3, 3) == 0xFF0000FF);
  // The hole is a circle of radius 5 about (15, 15), so the inner rect's corner (10, 10) lies
  // outside it and stays filled.
  CHECK(holed->rgbaAt(10, 10) == 0xFF0000FF);  // the hole is round
  shape->setStrokeColor(Color{0, 0, 1, 1});
  // A stroke 4 wide straddles the path, so column 0 on the outer edge and (15, 11) just inside the
  // hole's top edge at 10 are both blue.
  shape->setLineWidth(4);
  auto stroked = renderer.renderImage(*shape);
  CHECK(stroked->rgbaAt(0, 15) == 0x0000FFFF);
  CHECK(stroked->rgbaAt(15, 11) == 0x0000FFFF);

  SUBCASE("a shape reaches past its bounds") {
    auto root = Layer::create();
    root->setBounds(Rect(0, 0, 40, 40));
    auto small = platform::ShapeLayer::create();
    small->setFrame(Rect(0, 0, 10, 10));
    // A 30-point path in a 10-point layer that does not mask still draws out to (25, 25).
    small->setPath(ShapePath::rect(Rect(0, 0, 30, 30)));
    small->setFillColor(Color{0, 1, 0, 1});
    root->addSublayer(small);
    CHECK(renderer.renderImage(*root)->rgbaAt(25, 25) == 0x00FF00FF);
  }
}

TEST_CASE("a shape path keeps its subpaths through its value and its bounding box") {
  // A rounded rect followed by a separate arc of radius 5 about (40, 40), so the box reaches 45 in
  // x and y, giving width 43 from 2 and height 41 from 4.
  ShapePath path = ShapePath::roundedRect(Rect(2, 4, 20, 10), 3);
  path.moveTo({40, 40});
  path.addArc({40, 40}, 5, 0, M_PI / 2, true);
  const auto back = ShapePath::fromValue(path.toValue());
  REQUIRE(back);
  // The fromValue/toValue round trip must reproduce every subpath, including the separate arc
  // started by moveTo.
  CHECK(*back == path);
  const Rect box = path.boundingBox();
  CHECK(box == Rect(2, 4, 43, 41));
  // A corner radius larger than half the 8-point side still leaves the box equal to the rect.
  CHECK(ShapePath::roundedRect(Rect(0, 0, 8, 8), 20).boundingBox() == Rect(0, 0, 8, 8));
  // A plain number, or an array holding only a number, does not decode to a path.
  CHECK_FALSE(ShapePath::fromValue(platform::Value(3.0)));
  CHECK_FALSE(ShapePath::fromValue(platform::Value(platform::Value::Array{platform::Value(1.0)})));
  // Rounded rectangles of any size have the same steps, so they blend.
  CHECK(ShapePath::roundedRect(Rect(0, 0, 4, 4), 2).segments().size() ==
        ShapePath::roundedRect(Rect(0, 0, 40, 10), 1).segments().size());
}

}  // namespace layer_shadow_cases

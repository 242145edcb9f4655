/*
 * Draws a two-part surface shadow on two shape sublayers that a container layer owns. create()
 * adds the sublayers. setElevation and setMetrics animate both shadows as a keyless group,
 * starting from what each one currently shows. The model values are then set with implicit actions
 * off. Changes to the bounds size, the shadow path and the mask flag clear or rebuild the
 * sublayers' paths and even-odd masks, and layoutSublayers refills them. Presentation copies share
 * the sublayer pointers with the model layer, so every forwarding setter stops for a copy before
 * it touches the shadows.
 */
#include "uikit/shadow_layer.h"

#include <algorithm>

#include "platform/animation/animation.h"
#include "platform/animation/transaction.h"
#include "uikit/shadow_elevation.h"

namespace {

// Changes that follow the layer's own state rather than show a change of their own: no
// implicit animation.
class WithoutActions {
 public:
  // scope_ is built before the body runs, so the flag is set on the transaction it has just
  // opened. Destroying the object ends that transaction, so the flag lasts only for the enclosing
  // block.
  WithoutActions() { platform::Transaction::setDisableActions(true); }

 private:
  platform::TransactionScope scope_;
};

// For example, Rect(10, 10, 80, 40) gives (50, 30). Used with setBounds(rect), this puts a
// sublayer's frame exactly over rect.
platform::Point CentreOf(const platform::Rect& rect) {
  return {rect.minX() + rect.size.width / 2, rect.minY() + rect.size.height / 2};
}

// One shadow's move to new values: a group with no key, from what the shadow shows now, over
// the enclosing transaction's duration and pacing.
std::shared_ptr<platform::Animation> ShadowMove(const platform::Layer& shadow,
                                                const platform::Size& offset, double radius,
                                                float opacity) {
  // The from values come from the presentation layer, not the model. A move that starts in the
  // middle of another one therefore continues from the shown value and does not jump.
  const auto presented = shadow.presentationLayer();
  auto part = [&](const char* key, platform::Value to) {
    auto animation = platform::BasicAnimation::withKeyPath(key);
    animation->setFromValue(presented->valueForKey(key));
    animation->setToValue(std::move(to));
    animation->setDuration(platform::Transaction::animationDuration());
    return std::shared_ptr<platform::Animation>(animation);
  };
  // The group and each part take the same duration, so all three properties arrive together. The
  // timing function is set only on the group.
  auto group = platform::AnimationGroup::create();
  group->setAnimations(
      {part(platform::kLayerShadowOffsetKey,
            platform::Value(platform::Value::Array{platform::Value(offset.width),
                                                   platform::Value(offset.height)})),
       part(platform::kLayerShadowRadiusKey, platform::Value(radius)),
       part(platform::kLayerShadowOpacityKey, platform::Value(static_cast<double>(opacity)))});
  group->setDuration(platform::Transaction::animationDuration());
  group->setTimingFunction(platform::Transaction::animationTimingFunction());
  return group;
}

}  // namespace

// The shadows are created here but not attached, and the metrics start as the shared empty ones.
// Without create() nothing is drawn.
KRVx_WKCShadowLayer::KRVx_WKCShadowLayer()
    : metrics_(KRVx_WKCShadowMetrics::metricsWithElevation(0)),
      topShadow_(platform::ShapeLayer::create()),
      bottomShadow_(platform::ShapeLayer::create()) {}

// The shadow pointers are copied, not cloned, so a copy refers to the model's own sublayers. This
// is why the setters below return early for copies.
KRVx_WKCShadowLayer::KRVx_WKCShadowLayer(const KRVx_WKCShadowLayer& other, PresentationCopy tag)
    : Layer(other, tag),
      elevation_(other.elevation_),
      metrics_(other.metrics_),
      shadowMaskEnabled_(other.shadowMaskEnabled_),
      topShadow_(other.topShadow_),
      bottomShadow_(other.bottomShadow_) {}

std::shared_ptr<platform::Layer> KRVx_WKCShadowLayer::makePresentationCopy() const {
  return std::make_shared<KRVx_WKCShadowLayer>(*this, PresentationCopy{});
}

std::shared_ptr<KRVx_WKCShadowLayer> KRVx_WKCShadowLayer::create() {
  auto layer = std::make_shared<KRVx_WKCShadowLayer>();
  // Stops the initial colour and sublayer setup from animating.
  WithoutActions quiet;
  // The bottom shadow first, so that the top one lies above it.
  for (const auto& shadow : {layer->bottomShadow_, layer->topShadow_}) {
    // The sublayers' own fill is transparent, so only their shadows show. Shadow colour starts as
    // opaque black, and the metrics' opacities control how dark it looks.
    shadow->setBackgroundColor(platform::Color{0, 0, 0, 0});
    shadow->setShadowColor(platform::Color{0, 0, 0, 1});
    layer->addSublayer(shadow);
  }
  return layer;
}

void KRVx_WKCShadowLayer::setElevation(double elevation) {
  elevation_ = elevation;
  // elevation_ holds the raw value, including zero or negative ones, while the metrics for those
  // are the shared empty ones.
  setMetrics(KRVx_WKCShadowMetrics::metricsWithElevation(elevation));
}

void KRVx_WKCShadowLayer::setMetrics(std::shared_ptr<const KRVx_WKCShadowMetrics> metrics) {
  // A null argument falls back to the empty metrics, so metrics_ is never null after this.
  if (!metrics) metrics = KRVx_WKCShadowMetrics::metricsWithElevation(0);
  // Both moves start from what is shown before the running ones are dropped.
  auto topMove = ShadowMove(*topShadow_, metrics->topShadowOffset(), metrics->topShadowRadius(),
                            metrics->topShadowOpacity());
  auto bottomMove = ShadowMove(*bottomShadow_, metrics->bottomShadowOffset(),
                               metrics->bottomShadowRadius(), metrics->bottomShadowOpacity());
  // Dropping the running moves only after both new ones are built keeps each new from value equal
  // to the mid-flight value.
  topShadow_->removeAllAnimations();
  bottomShadow_->removeAllAnimations();
  // The empty key leaves animationKeys() empty, as the test checks. Each call adds a new unnamed
  // animation.
  topShadow_->addAnimation(topMove, "");
  bottomShadow_->addAnimation(bottomMove, "");
  {
    // The model values jump to the targets with actions off. Only the explicit group animates, and
    // the layer keeps the final values once the group ends.
    WithoutActions quiet;
    topShadow_->setShadowOffset(metrics->topShadowOffset());
    topShadow_->setShadowRadius(metrics->topShadowRadius());
    topShadow_->setShadowOpacity(metrics->topShadowOpacity());
    bottomShadow_->setShadowOffset(metrics->bottomShadowOffset());
    bottomShadow_->setShadowRadius(metrics->bottomShadowRadius());
    bottomShadow_->setShadowOpacity(metrics->bottomShadowOpacity());
  }
  // Stored last, after both moves have been built from the old presented state.
  metrics_ = std::move(metrics);
}

void KRVx_WKCShadowLayer::setShadowMaskEnabled(bool enabled) {
  shadowMaskEnabled_ = enabled;
  if (enabled) {
    // Each rebuild makes two new mask layers rather than reshaping the old ones.
    rebuildMasks();
  } else {
    bottomShadow_->setMask(nullptr);
    topShadow_->setMask(nullptr);
  }
}

void KRVx_WKCShadowLayer::rebuildMasks() {
  bottomShadow_->setMask(shadowLayerMaskForLayer(bottomShadow_));
  topShadow_->setMask(shadowLayerMaskForLayer(topShadow_));
}

void KRVx_WKCShadowLayer::setShadowPath(std::optional<platform::ShapePath> path) {
  Layer::setShadowPath(path);
  // Presentation copies keep the base value only. They never change the shared sublayers.
  if (isPresentationCopy()) return;
  bottomShadow_->setShadowPath(path);
  topShadow_->setShadowPath(path);
  // The mask's hole follows the new path at once, without waiting for layout.
  if (shadowMaskEnabled_) rebuildMasks();
  // Without a path of its own the shadows take the default shape at the next layout.
  if (!path) setNeedsLayout();
}

void KRVx_WKCShadowLayer::setShadowColor(std::optional<platform::Color> color) {
  Layer::setShadowColor(color);
  if (isPresentationCopy()) return;
  bottomShadow_->setShadowColor(color);
  topShadow_->setShadowColor(color);
}

void KRVx_WKCShadowLayer::setShouldRasterize(bool rasterize) {
  Layer::setShouldRasterize(rasterize);
  if (isPresentationCopy()) return;
  bottomShadow_->setShouldRasterize(rasterize);
  topShadow_->setShouldRasterize(rasterize);
}

void KRVx_WKCShadowLayer::setValue(const std::string& key, platform::Value value) {
  // rfind(..., 0) == 0 is a prefix test, so keys such as "bounds.size" or "bounds.origin" also
  // count as geometry.
  const bool geometry = key == platform::kLayerBoundsKey || key.rfind("bounds.", 0) == 0;
  const platform::Size oldSize = bounds().size;
  Layer::setValue(key, std::move(value));
  // Comparing only the size means a moved origin keeps the paths. For example, going from
  // (0,0,56,56) to (10,10,56,56) keeps them, while (10,10,80,40) drops them.
  if (!geometry || isPresentationCopy() || bounds().size == oldSize) return;
  WithoutActions quiet;
  // Clearing rather than recomputing here lets commonLayoutSublayers fill in the shape for the new
  // size at the next layout pass.
  bottomShadow_->setShadowPath(std::nullopt);
  topShadow_->setShadowPath(std::nullopt);
  setNeedsLayout();
}

void KRVx_WKCShadowLayer::layoutSublayers() {
  Layer::layoutSublayers();
  commonLayoutSublayers();
}

void KRVx_WKCShadowLayer::commonLayoutSublayers() {
  WithoutActions quiet;
  const platform::Rect b = bounds();
  // Both shadows are centred on the bounds and given the same bounds, so each one's frame equals
  // the layer's bounds.
  for (const auto& shadow : {bottomShadow_, topShadow_}) {
    shadow->setPosition(CentreOf(b));
    shadow->setBounds(b);
  }
  // The masks are built from the layer's own path or the default one, not from the sublayers'
  // paths. That makes it safe to rebuild them before those paths are filled in.
  if (shadowMaskEnabled_) rebuildMasks();
  const std::optional<platform::ShapePath> own = shadowPath();
  for (const auto& shadow : {bottomShadow_, topShadow_}) {
    // Only a missing path is filled in, so a path forwarded by setShadowPath stays until a size
    // change clears it.
    if (!shadow->shadowPath()) shadow->setShadowPath(own ? *own : defaultShadowPath());
  }
}

platform::ShapePath KRVx_WKCShadowLayer::defaultShadowPath() const {
  const double radius = cornerRadius();
  // The radius is used as given, even when it is more than half a side. For example, 80x40 with
  // radius 28 is passed straight to roundedRect.
  return radius > 0 ? platform::ShapePath::roundedRect(bounds(), radius)
                    : platform::ShapePath::rect(bounds());
}

platform::Size KRVx_WKCShadowLayer::shadowSpreadForElevation(double elevation) {
  const auto metrics = KRVx_WKCShadowMetrics::metricsWithElevation(elevation);
  // At elevation 24 the radii are about 21.3454 (top) and 16.0044 (bottom), and the offsets are
  // (0,0) and (0, 29.5090). The spread is therefore about (21.3454, 50.854).
  const double radius = std::max(metrics->topShadowRadius(), metrics->bottomShadowRadius());
  return {radius + std::max(metrics->topShadowOffset().width, metrics->bottomShadowOffset().width),
          radius +
              std::max(metrics->topShadowOffset().height, metrics->bottomShadowOffset().height)};
}

std::shared_ptr<platform::ShapeLayer> KRVx_WKCShadowLayer::shadowLayerMaskForLayer(
    const std::shared_ptr<platform::Layer>& layer) const {
  // The largest spread of the table, so one mask serves every elevation the layer moves to.
  const platform::Size spread = shadowSpreadForElevation(KRVx_WKCShadowElevationPicker);
  const platform::Rect b = layer ? layer->bounds() : platform::Rect{};
  // For a 56x56 sublayer at the origin with the elevation-24 spread, this gives about (-42.6907,
  // -101.7087, 141.3814, 259.4174).
  const platform::Rect outer(b.minX() - 2 * spread.width, b.minY() - 2 * spread.height,
                             b.size.width + 4 * spread.width, b.size.height + 4 * spread.height);
  platform::ShapePath path = platform::ShapePath::rect(outer);
  const std::optional<platform::ShapePath> own = shadowPath();
  // Under the even-odd rule, the shape added inside the outer rectangle becomes a hole. The mask
  // covers the ring between them, so the shadow is hidden inside the surface.
  path.addPath(own ? *own : defaultShadowPath());
  auto mask = platform::ShapeLayer::create();
  WithoutActions quiet;
  // Centring it on the sublayer with bounds equal to outer makes its frame match outer. Because
  // its bounds origin is outer's origin, the path's coordinates are the sublayer's own
  // coordinates.
  mask->setPosition(CentreOf(b));
  mask->setBounds(outer);
  mask->setPath(std::move(path));
  mask->setFillRule(platform::FillRule::EvenOdd);
  // Only the mask's alpha matters: opaque fill keeps the shadow and no stroke adds nothing at the
  // edges.
  mask->setFillColor(platform::Color{0, 0, 0, 1});
  mask->setStrokeColor(std::nullopt);
  return mask;
}

/*
 * Keeps every layer property as a Value in a map, by key, with typed accessors that convert
 * points, rectangles and colours to and from number arrays. setValue is the one path for changes:
 * unless the layer is a presentation layer it asks for an implicit action, stores the value, opens
 * an implicit transaction, schedules layout and display with the shared animator, and finally adds
 * the action as an animation. The tree holds sublayers by shared pointer and the superlayer by
 * weak pointer. Hit testing undoes the placement that drawing applies and visits sublayers by z
 * position.
 */
#include "platform/animation/layer.h"

#include <algorithm>

#include "platform/animation/color_value.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/layer_renderer.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/exception.h"

namespace platform {

namespace {

// Points are stored as [x, y] and rectangles as [x, y, width, height], the forms ValuePoint and
// ValueRect read back.
Value PointValue(const Point& p) { return Value(Value::Array{Value(p.x), Value(p.y)}); }

Value RectValue(const Rect& r) {
  return Value(Value::Array{Value(r.origin.x), Value(r.origin.y), Value(r.size.width),
                            Value(r.size.height)});
}

// A non-array value or a missing index reads as 0, so a short array read as a rectangle gets zero
// for its absent parts instead of failing.
double Element(const Value& value, size_t index) {
  const Value::Array* array = value.asArray();
  return array && index < array->size() ? (*array)[index].doubleValue() : 0;
}

Point ValuePoint(const Value& v) { return {Element(v, 0), Element(v, 1)}; }

// A value that is not an array, such as the empty Value that ColorValue writes for no colour,
// reads as no colour; an array of any length is a colour whose missing components are 0.
std::optional<Color> ValueColor(const Value& value) {
  if (!value.isArray()) return std::nullopt;
  return Color{Element(value, 0), Element(value, 1), Element(value, 2), Element(value, 3)};
}
Rect ValueRect(const Value& v) {
  return {Element(v, 0), Element(v, 1), Element(v, 2), Element(v, 3)};
}

// The key a dotted key path is a part of ("bounds" for "bounds.size").
std::string BaseKey(const std::string& keyPath) { return keyPath.substr(0, keyPath.find('.')); }

// Only the base key is compared, so "bounds.size" counts as animatable. Keys such as hidden,
// contentsScale and contentsGravity are not in the list and get no default action.
bool IsBuiltInAnimatableKey(const std::string& keyPath) {
  const std::string key = BaseKey(keyPath);
  static const char* const kKeys[] = {
      kLayerBoundsKey,       kLayerPositionKey,          kLayerAnchorPointKey,
      kLayerOpacityKey,      kLayerBackgroundColorKey,   kLayerTransformKey,
      kLayerContentsRectKey, kLayerCornerRadiusKey,      kLayerBorderWidthKey,
      kLayerBorderColorKey,  kLayerShadowColorKey,       kLayerShadowOpacityKey,
      kLayerShadowOffsetKey, kLayerShadowRadiusKey,      kLayerShadowPathKey,
      kLayerZPositionKey,    kLayerRasterizationScaleKey};
  return std::any_of(std::begin(kKeys), std::end(kKeys),
                     [&](const char* name) { return key == name; });
}

}  // namespace

// No colour becomes an empty Value, which ValueColor reads back as no colour.
Value ColorValue(const std::optional<Color>& color) {
  if (!color) return Value();
  return Value(Value::Array{Value(color->red), Value(color->green), Value(color->blue),
                            Value(color->alpha)});
}

// Only the values, contents and mask are copied; sublayers, superlayer, delegate, animations and
// the needs flags are not in the list and start out fresh.
Layer::Layer(const Layer& other, PresentationCopy)
    : std::enable_shared_from_this<Layer>(),
      values_(other.values_),
      contents_(other.contents_),
      mask_(other.mask_) {}

// Each animation's completion entries are left in reverse order of how they were added.
Layer::~Layer() {
  // Animations end with their layer; transactions waiting for them can complete.
  for (auto& entry : animations_) {
    for (auto it = entry.completions.rbegin(); it != entry.completions.rend(); ++it) {
      (*it)->leave();
    }
  }
}

std::shared_ptr<Layer> Layer::makePresentationCopy() const {
  return std::make_shared<Layer>(*this, PresentationCopy{});
}

// The base layer never redraws for a key change; an override makes setValue call setNeedsDisplay
// for its keys.
bool Layer::needsDisplayForKey(const std::string&) const { return false; }

// The transform defaults to the six numbers [1, 0, 0, 1, 0, 0]. Background colour, shadow path and
// any unknown key default to an empty Value, which the accessors read as no colour or no path.
Value Layer::defaultValueForKey(const std::string& key) const {
  if (key == kLayerBoundsKey) return RectValue({});
  if (key == kLayerPositionKey) return PointValue({});
  if (key == kLayerAnchorPointKey) return PointValue({0.5, 0.5});
  if (key == kLayerOpacityKey || key == kLayerContentsScaleKey ||
      key == kLayerRasterizationScaleKey) {
    return Value(1.0);
  }
  if (key == kLayerHiddenKey || key == kLayerMasksToBoundsKey || key == kLayerOpaqueKey ||
      key == kLayerShouldRasterizeKey) {
    return Value(false);
  }
  if (key == kLayerCornerRadiusKey || key == kLayerBorderWidthKey ||
      key == kLayerShadowOpacityKey || key == kLayerZPositionKey) {
    return Value(0.0);
  }
  if (key == kLayerBorderColorKey || key == kLayerShadowColorKey) {
    return ColorValue(Color{0, 0, 0, 1});
  }
  if (key == kLayerShadowOffsetKey) return Value(Value::Array{Value(0.0), Value(-3.0)});
  if (key == kLayerShadowRadiusKey) return Value(3.0);
  if (key == kLayerContentsGravityKey) return Value("resize");
  if (key == kLayerContentsRectKey) return RectValue({0, 0, 1, 1});
  if (key == kLayerTransformKey) {
    return Value(
        Value::Array{Value(1.0), Value(0.0), Value(0.0), Value(1.0), Value(0.0), Value(0.0)});
  }
  return Value();
}

// The delegate goes first, and any engaged answer wins: an engaged null stops the default
// animation. Otherwise only the built-in animatable keys get a basic animation, using the current
// transaction's duration and timing function.
std::shared_ptr<Animation> Layer::actionForKey(const std::string& key) {
  if (auto delegate = delegate_.lock()) {
    if (auto action = delegate->actionForLayer(*this, key)) return *action;
  }
  if (!IsBuiltInAnimatableKey(key)) return nullptr;
  auto animation = BasicAnimation::withKeyPath(key);
  // Starting from the presented value lets a change made during a running animation carry on from
  // what is shown.
  animation->setFromValue(presentationLayer()->valueForKey(key));
  animation->setDuration(Transaction::animationDuration());
  animation->setTimingFunction(Transaction::animationTimingFunction());
  return animation;
}

void Layer::setValue(const std::string& key, Value value) {
  // A presentation layer only stores: no actions, layout or display.
  if (presentation_) {
    storeValue(key, std::move(value));
    return;
  }
  // The action is asked before the value changes so that it can start from what is shown now.
  std::shared_ptr<Animation> action;
  if (Transaction::willAnimate()) action = actionForKey(key);
  // Any key whose base is bounds, "bounds.size" included, can change the size, so the old size is
  // captured before storing.
  const bool geometry = BaseKey(key) == kLayerBoundsKey;
  const Size oldSize = geometry ? bounds().size : Size{};
  storeValue(key, std::move(value));
  Transaction::openImplicitIfNeeded();
  // A resized layer places its sublayers again, as the platform's layers do.
  if (geometry && bounds().size != oldSize) setNeedsLayout();
  if (needsDisplayForKey(key) || needsDisplayForKey(BaseKey(key))) setNeedsDisplay();
  // The animation is added only after the new value is stored.
  if (action) addAnimation(action, key);
}

Rect Layer::bounds() const { return ValueRect(valueForKey(kLayerBoundsKey)); }

// Only a change of size triggers the redraw; moving the bounds origin does not.
void Layer::setBounds(const Rect& bounds) {
  const Size oldSize = this->bounds().size;
  setValue(kLayerBoundsKey, RectValue(bounds));
  if (needsDisplayOnBoundsChange_ && bounds.size != oldSize) setNeedsDisplay();
}
Point Layer::position() const { return ValuePoint(valueForKey(kLayerPositionKey)); }
void Layer::setPosition(const Point& p) { setValue(kLayerPositionKey, PointValue(p)); }
Point Layer::anchorPoint() const { return ValuePoint(valueForKey(kLayerAnchorPointKey)); }
void Layer::setAnchorPoint(const Point& p) { setValue(kLayerAnchorPointKey, PointValue(p)); }

// Bounds 100×50 at position (200, 100) with anchor (0.5, 0.5) give a frame at (150, 75), 100×50.
// The transform is not taken into account.
Rect Layer::frame() const {
  const Rect b = bounds();
  const Point p = position();
  const Point a = anchorPoint();
  return {p.x - a.x * b.size.width, p.y - a.y * b.size.height, b.size.width, b.size.height};
}

// The bounds origin is kept; only its size follows the frame, and the position is placed so the
// anchor lands at the same point in the frame.
void Layer::setFrame(const Rect& frame) {
  Rect b = bounds();
  b.size = frame.size;
  const Point a = anchorPoint();
  setPosition({frame.origin.x + a.x * frame.size.width, frame.origin.y + a.y * frame.size.height});
  setBounds(b);
}

double Layer::opacity() const { return valueForKey(kLayerOpacityKey).doubleValue(1); }
void Layer::setOpacity(double opacity) { setValue(kLayerOpacityKey, Value(opacity)); }
Rect Layer::contentsRect() const { return ValueRect(valueForKey(kLayerContentsRectKey)); }
void Layer::setContentsRect(const Rect& rect) { setValue(kLayerContentsRectKey, RectValue(rect)); }
bool Layer::isHidden() const { return valueForKey(kLayerHiddenKey).boolValue(); }
void Layer::setHidden(bool hidden) { setValue(kLayerHiddenKey, Value(hidden)); }
bool Layer::masksToBounds() const { return valueForKey(kLayerMasksToBoundsKey).boolValue(); }
void Layer::setMasksToBounds(bool masks) { setValue(kLayerMasksToBoundsKey, Value(masks)); }
bool Layer::isOpaque() const { return valueForKey(kLayerOpaqueKey).boolValue(); }
void Layer::setOpaque(bool opaque) { setValue(kLayerOpaqueKey, Value(opaque)); }

std::optional<Color> Layer::backgroundColor() const {
  return ValueColor(valueForKey(kLayerBackgroundColorKey));
}
void Layer::setBackgroundColor(std::optional<Color> color) {
  setValue(kLayerBackgroundColorKey, ColorValue(color));
}

double Layer::cornerRadius() const { return valueForKey(kLayerCornerRadiusKey).doubleValue(); }
void Layer::setCornerRadius(double radius) { setValue(kLayerCornerRadiusKey, Value(radius)); }
double Layer::borderWidth() const { return valueForKey(kLayerBorderWidthKey).doubleValue(); }
void Layer::setBorderWidth(double width) { setValue(kLayerBorderWidthKey, Value(width)); }
std::optional<Color> Layer::borderColor() const {
  return ValueColor(valueForKey(kLayerBorderColorKey));
}
void Layer::setBorderColor(std::optional<Color> color) {
  setValue(kLayerBorderColorKey, ColorValue(color));
}
std::optional<Color> Layer::shadowColor() const {
  return ValueColor(valueForKey(kLayerShadowColorKey));
}
void Layer::setShadowColor(std::optional<Color> color) {
  setValue(kLayerShadowColorKey, ColorValue(color));
}
double Layer::shadowOpacity() const { return valueForKey(kLayerShadowOpacityKey).doubleValue(); }
void Layer::setShadowOpacity(double opacity) { setValue(kLayerShadowOpacityKey, Value(opacity)); }
Size Layer::shadowOffset() const {
  const Value value = valueForKey(kLayerShadowOffsetKey);
  return {Element(value, 0), Element(value, 1)};
}
void Layer::setShadowOffset(const Size& offset) {
  setValue(kLayerShadowOffsetKey, Value(Value::Array{Value(offset.width), Value(offset.height)}));
}
double Layer::shadowRadius() const { return valueForKey(kLayerShadowRadiusKey).doubleValue(); }
void Layer::setShadowRadius(double radius) { setValue(kLayerShadowRadiusKey, Value(radius)); }
std::optional<ShapePath> Layer::shadowPath() const {
  return ShapePath::fromValue(valueForKey(kLayerShadowPathKey));
}
void Layer::setShadowPath(std::optional<ShapePath> path) {
  setValue(kLayerShadowPathKey, path ? path->toValue() : Value());
}
bool Layer::shouldRasterize() const { return valueForKey(kLayerShouldRasterizeKey).boolValue(); }
void Layer::setShouldRasterize(bool rasterize) {
  setValue(kLayerShouldRasterizeKey, Value(rasterize));
}
double Layer::rasterizationScale() const {
  return valueForKey(kLayerRasterizationScaleKey).doubleValue(1);
}
void Layer::setRasterizationScale(double scale) {
  setValue(kLayerRasterizationScaleKey, Value(scale));
}
double Layer::zPosition() const { return valueForKey(kLayerZPositionKey).doubleValue(); }
void Layer::setZPosition(double z) { setValue(kLayerZPositionKey, Value(z)); }

// A sorted copy, so the stored order is untouched. The stable sort keeps insertion order among
// equal z positions, and later entries are drawn on top.
std::vector<std::shared_ptr<Layer>> Layer::sublayersInDrawingOrder() const {
  std::vector<std::shared_ptr<Layer>> ordered = sublayers_;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const std::shared_ptr<Layer>& a, const std::shared_ptr<Layer>& b) {
                     return a->zPosition() < b->zPosition();
                   });
  return ordered;
}

// The flag is set even when the layer is not owned by a shared pointer, but only an owned layer is
// registered with the animator.
void Layer::setNeedsLayout() {
  if (presentation_) return;
  needsLayout_ = true;
  if (auto self = weak_from_this().lock()) LayerAnimator::shared().layerNeedsLayout(self);
  Transaction::openImplicitIfNeeded();
}

// The flag is cleared before layoutSublayers, so a setNeedsLayout made during it stays set.
// Sublayers are visited whether or not this layer needed layout.
void Layer::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSublayers();
  }
  // A sublayer's layout may change the tree: lay out a snapshot.
  const auto sublayers = sublayers_;
  for (const auto& sublayer : sublayers) sublayer->layoutIfNeeded();
}

// Half-open: the min edges are inside and the max edges outside, so bounds (0, 0, 10, 10) miss the
// point (10, 5).
bool Layer::containsPoint(const Point& point) const {
  const Rect b = bounds();
  return point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY();
}

// The point is in the superlayer's bounds space. A transform with no inverse, such as a scale of
// 0, makes the layer and its whole subtree unhittable.
std::shared_ptr<Layer> Layer::hitTest(const Point& point) {
  if (isHidden()) return nullptr;
  // From the superlayer's bounds space into this layer's: the inverse of drawing's placement.
  const auto inverse = transform().inverted();
  if (!inverse) return nullptr;
  const Rect b = bounds();
  const Point a = anchorPoint(), p = position();
  const Point turned = inverse->apply({point.x - p.x, point.y - p.y});
  // Position (100, 100), anchor (0.5, 0.5), bounds (0, 0, 40, 20) and the identity transform map
  // the point (100, 100) to (20, 10), the centre.
  const Point local{turned.x + a.x * b.size.width + b.minX(),
                    turned.y + a.y * b.size.height + b.minY()};
  const bool inside = containsPoint(local);
  // Without masksToBounds, sublayers that reach outside the bounds can still be hit there.
  if (masksToBounds() && !inside) return nullptr;
  const auto ordered = sublayersInDrawingOrder();
  // Reverse drawing order, so the topmost sublayer is tried first.
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (auto hit = (*it)->hitTest(local)) return hit;
  }
  // If no sublayer is hit, the layer itself answers only when the point is inside its own bounds.
  return inside ? shared_from_this() : nullptr;
}

double Layer::contentsScale() const { return valueForKey(kLayerContentsScaleKey).doubleValue(1); }
void Layer::setContentsScale(double scale) { setValue(kLayerContentsScaleKey, Value(scale)); }
std::string Layer::contentsGravity() const {
  return valueForKey(kLayerContentsGravityKey).stringValue();
}
void Layer::setContentsGravity(const std::string& gravity) {
  setValue(kLayerContentsGravityKey, Value(gravity));
}

// Contents are not a keyed value, so setting them starts no action; the change only opens a
// transaction.
void Layer::setContents(std::shared_ptr<const Image> contents) {
  contents_ = std::move(contents);
  Transaction::openImplicitIfNeeded();
}

// Keys are set one by one in the map's sorted order, and each can start its own action.
void Layer::setValuesForKeys(const std::map<std::string, Value>& values) {
  for (const auto& [key, value] : values) setValue(key, value);
}

void Layer::renderInContext(BitmapContext& context) const {
  LayerRenderer().renderInContext(*this, context);
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
  if (mask.get() == this) throw Exception(kInvalidArgumentException, "a layer cannot mask itself");
  // Detaching the mask from any superlayer keeps a layer from being both a sublayer and a mask.
  if (mask) mask->removeFromSuperlayer();
  mask_ = std::move(mask);
  Transaction::openImplicitIfNeeded();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
  // A layer already here is removed before the insert, which shortens the list by one, so size − 1
  // moves it to the end. A null layer goes on to insertSublayer and raises there.
  insertSublayer(layer, sublayers_.size() - (layer && layer->superlayer().get() == this ? 1 : 0));
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
  if (!layer) throw Exception(kInvalidArgumentException, "cannot add a null sublayer");
  if (layer.get() == this) throw Exception(kInvalidArgumentException, "a layer cannot hold itself");
  // The extra owner keeps the layer alive when removing it from its old superlayer drops that
  // superlayer's shared pointer, which may be the very one the caller passed in.
  auto keep = layer;
  layer->removeFromSuperlayer();
  // The index is checked after the removal, so it counts the list without the layer.
  if (index > sublayers_.size()) {
    throw Exception(kRangeException, "sublayer index beyond the count");
  }
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
  // The weak link means a sublayer does not keep its superlayer alive.
  layer->superlayer_ = weak_from_this();
  Transaction::openImplicitIfNeeded();
}

void Layer::removeFromSuperlayer() {
  // The link is cleared first, so a layer whose superlayer is already gone just forgets it; the
  // search compares pointers and removes one entry.
  auto parent = superlayer_.lock();
  superlayer_.reset();
  if (!parent) return;
  auto& siblings = parent->sublayers_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const std::shared_ptr<Layer>& l) { return l.get() == this; });
  if (it != siblings.end()) siblings.erase(it);
}

// Same pattern as setNeedsLayout: presentation layers ignore it, and only an owned layer is
// registered with the animator.
void Layer::setNeedsDisplay() {
  if (presentation_) return;
  needsDisplay_ = true;
  if (auto self = weak_from_this().lock()) LayerAnimator::shared().layerNeedsDisplay(self);
  Transaction::openImplicitIfNeeded();
}

void Layer::displayIfNeeded() {
  if (!needsDisplay_) return;
  // Cleared before display, so a request made while drawing is kept for the next pass.
  needsDisplay_ = false;
  display();
}

void Layer::display() {
  // The base layer draws nothing itself; without a delegate, or without an override in a subclass,
  // display does nothing.
  if (auto delegate = delegate_.lock()) delegate->displayLayer(*this);
}

}  // namespace platform

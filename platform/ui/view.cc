/*
 * Implements View on top of its layer. Geometry reads and writes the layer's position and bounds,
 * and tree operations keep subviews_, the weak superview_ link and the sublayer order in step
 * while calling the move hooks in a fixed order. setUp must run once the view is owned by a
 * std::shared_ptr, since it makes the view the layer's delegate through shared_from_this;
 * View::make does this. A view's window is found by walking superviews to the root, so moves
 * compare the window before and after to decide whether the window hooks run.
 */
#include "platform/ui/view.h"

#include <algorithm>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/exception.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation_context.h"
#include "platform/ui/window.h"

namespace platform {

View::~View() {
  // Subviews outlive this view only if someone else holds them; they have no superview now.
  for (auto& subview : subviews_) {
    subview->superview_.reset();
    // The sublayer is taken off too, so the layer tree matches the view tree.
    subview->layer_->removeFromSuperlayer();
  }
}

void View::setUp(const Rect& frame) {
  layer_ = makeLayer();
  // makeLayer is virtual and may come from a subclass. A null answer aborts set-up with an
  // exception.
  if (!layer_) throw Exception(kInternalInconsistencyException, "a view needs a layer");
  layer_->setDelegate(std::static_pointer_cast<LayerDelegate>(shared_from_this()));
  layer_->setContentsScale(Screen::mainScreen()->scale());
  setFrame(frame);
  // A view that is a Window starts hidden.
  if (auto window = dynamic_cast<Window*>(this)) window->setHidden(true);
}

Rect View::frame() const { return layer_->frame(); }

void View::setFrame(const Rect& frame) {
  const Size oldSize = bounds().size;
  const Point anchor = layer_->anchorPoint();
  // The layer places its anchor point, so the position is the frame origin plus the anchor's share
  // of the size: frame 10,20,100,50 with anchor 0.5,0.5 gives position 60,45. The bounds keep
  // their origin and take the new size.
  layer_->setPosition({frame.origin.x + anchor.x * frame.size.width,
                       frame.origin.y + anchor.y * frame.size.height});
  const Point origin = layer_->bounds().origin;
  setLayerBounds(Rect(origin.x, origin.y, frame.size.width, frame.size.height));
  sizeDidChange(oldSize);
}

Rect View::bounds() const { return layer_->bounds(); }

void View::setBounds(const Rect& bounds) {
  const Size oldSize = this->bounds().size;
  setLayerBounds(bounds);
  sizeDidChange(oldSize);
}

void View::setLayerBounds(const Rect& bounds) {
  // With no animation block open, or with one that disables animation, the bounds change at once
  // as a whole.
  const view_animation::Context* context = view_animation::Innermost();
  if (!context || context->disabled) {
    layer_->setBounds(bounds);
    return;
  }
  // Inside an animation block the origin and the size animate under keys of their own, so
  // that a view laying itself out can find the animation of its size ("bounds.size").
  const Rect old = layer_->bounds();
  if (bounds.origin != old.origin) {
    layer_->setValue("bounds.origin", Value(Value::Array{Value(bounds.origin.x),
                                                         Value(bounds.origin.y)}));
  }
  if (bounds.size != old.size) {
    layer_->setValue("bounds.size", Value(Value::Array{Value(bounds.size.width),
                                                       Value(bounds.size.height)}));
    // Only a change of size redraws, and only for a layer that asks for it.
    if (layer_->needsDisplayOnBoundsChange()) layer_->setNeedsDisplay();
  }
}

Point View::center() const { return layer_->position(); }

void View::setCenter(const Point& center) { layer_->setPosition(center); }

void View::sizeDidChange(const Size& oldSize) {
  // An unchanged size neither resizes subviews nor marks layout, so moving a view costs no layout
  // pass.
  if (bounds().size == oldSize) return;
  if (autoresizesSubviews_) resizeSubviews(oldSize);
  setNeedsLayout();
}

void View::setContentMode(ViewContentMode mode) {
  // The layer's gravity names, in the order of the modes.
  static constexpr const char* kGravities[] = {
      "resize", "resizeAspect", "resizeAspectFill", "center",   "top",        "bottom",
      "left",   "right",        "topLeft",          "topRight", "bottomLeft", "bottomRight",
  };
  contentMode_ = mode;
  // The mode's ordinal indexes the table, so its twelve names must stay in the enum's order.
  layer_->setContentsGravity(kGravities[static_cast<size_t>(mode)]);
}

std::shared_ptr<Image> View::snapshotImage(double scale) const {
  // The negated test also sends zero, negative and NaN scales to the screen's scale.
  if (!(scale > 0)) scale = Screen::mainScreen()->scale();
  return LayerRenderer().renderImage(*layer_, scale);
}

void View::drawViewHierarchyInRect(BitmapContext& context, const Rect& rect, bool afterUpdates) {
  if (afterUpdates) layoutIfNeeded();
  const Rect b = bounds();
  // An empty or negative bounds size would divide by zero in the scale below, so nothing is drawn.
  if (!(b.size.width > 0 && b.size.height > 0)) return;
  context.saveGState();
  // Maps the bounds onto the rectangle: bounds 0,0,100,50 into rect 10,10,200,100 translates by
  // 10,10 and scales by 2 on both axes.
  context.translate(rect.minX(), rect.minY());
  context.scale(rect.size.width / b.size.width, rect.size.height / b.size.height);
  context.translate(-b.minX(), -b.minY());
  LayerRenderer().renderInContext(*layer_, context);
  context.restoreGState();
}

std::shared_ptr<Window> View::window() const {
  const View* root = this;
  while (auto parent = root->superview_.lock()) root = parent.get();
  // Only a tree whose root is a Window has a window. The casts turn shared_from_this's const View
  // pointer into a mutable Window pointer.
  auto window = dynamic_cast<const Window*>(root);
  if (!window) return nullptr;
  return std::const_pointer_cast<Window>(
      std::static_pointer_cast<const Window>(window->shared_from_this()));
}

bool View::isDescendantOfView(const View* view) const {
  // The walk starts at this view, so a view counts as its own descendant; insertSubview relies on
  // this to refuse the view itself.
  for (const View* v = this; v; v = v->superview_.lock().get()) {
    if (v == view) return true;
  }
  return false;
}

void View::addSubview(const std::shared_ptr<View>& view) {
  const bool ours = view && view->superview_.lock().get() == this;
  // A view already here moves to the last slot. That index is one less than the count because the
  // view leaves its current slot first.
  insertSubview(view, subviews_.size() - (ours ? 1 : 0));
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  if (!view) throw Exception(kInvalidArgumentException, "cannot add a null subview");
  if (isDescendantOfView(view.get())) {
    throw Exception(kInvalidArgumentException, "a view cannot hold itself or an ancestor");
  }
  const bool ours = view->superview_.lock().get() == this;
  // When reordering, the bound leaves out the view's own slot: with three subviews, one of them
  // the view, the highest index is 2.
  if (index > subviews_.size() - (ours ? 1 : 0)) {
    throw Exception(kRangeException, "subview index beyond the count");
  }
  auto keep = view;
  if (ours) {
    // Reordering only: the view stays where it is, so no move hooks run.
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    layer_->insertSublayer(view->layer_, index);
    return;
  }
  // Both windows are read before anything moves, so the window hooks run only when the move
  // changes window.
  auto oldWindow = view->window();
  auto newWindow = window();
  // The order is the view's will hooks, then the old superview's willRemoveSubview, then the move
  // itself, then the view's did hooks, and last this view's didAddSubview.
  view->willMoveToSuperview(this);
  if (oldWindow != newWindow) NotifyWillMoveToWindow(*view, newWindow.get());
  if (auto old = view->superview()) {
    old->willRemoveSubview(*view);
    old->subviews_.erase(std::find(old->subviews_.begin(), old->subviews_.end(), view));
  }
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = weak_from_this();
  layer_->insertSublayer(view->layer_, index);
  view->didMoveToSuperview();
  if (oldWindow != newWindow) NotifyDidMoveToWindow(*view);
  didAddSubview(*view);
}

void View::removeFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  // The parent's list may hold the only strong reference, so the view keeps itself alive through
  // its own removal and hooks.
  auto keep = shared_from_this();
  auto oldWindow = window();
  willMoveToSuperview(nullptr);
  if (oldWindow) NotifyWillMoveToWindow(*this, nullptr);
  parent->willRemoveSubview(*this);
  parent->subviews_.erase(std::find(parent->subviews_.begin(), parent->subviews_.end(), keep));
  superview_.reset();
  layer_->removeFromSuperlayer();
  didMoveToSuperview();
  if (oldWindow) NotifyDidMoveToWindow(*this);
}

void View::NotifyWillMoveToWindow(View& view, Window* window) {
  view.willMoveToWindow(window);
  // The hooks iterate over a copy so that a hook changing a view's subviews does not disturb the
  // walk.
  auto subviews = view.subviews_;
  for (auto& subview : subviews) NotifyWillMoveToWindow(*subview, window);
}

void View::NotifyDidMoveToWindow(View& view) {
  view.didMoveToWindow();
  auto subviews = view.subviews_;
  for (auto& subview : subviews) NotifyDidMoveToWindow(*subview);
}

UserInterfaceLayoutDirection View::effectiveUserInterfaceLayoutDirection() const {
  // Forcing attributes fix the direction. Unspecified, playback and spatial follow
  // InterfaceEnvironment's direction.
  switch (semanticContentAttribute_) {
    case SemanticContentAttribute::kForceLeftToRight:
      return UserInterfaceLayoutDirection::kLeftToRight;
    case SemanticContentAttribute::kForceRightToLeft:
      return UserInterfaceLayoutDirection::kRightToLeft;
    default:
      return InterfaceEnvironment::layoutDirection();
  }
}

}  // namespace platform

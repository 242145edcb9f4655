/*
 * Holds application views in clipping containers inside an off-screen host, and once per frame
 * renders the host's whole layer tree into one image from which each view's rectangle is cropped.
 * The behaviour made in create() calls newFrame() each frame. newFrame() renders the layout of the
 * views asked for since the previous frame, clears that active set and asks for a new layout.
 * snapshotForEntityView() crops from that render and marks the view active again, and
 * layoutSubviews() packs active containers in rows and parks the rest. A view leaves only when
 * every user bit on its container is cleared, and its container then goes to a pool for reuse.
 */
#include "overlays/offscreen_entities_host_view.h"

#include <algorithm>
#include <cmath>

#include "base/display_info.h"
#include "base/internal_report.h"
#include "platform/animation/layer.h"
#include "platform/animation/layer_renderer.h"
#include "platform/graphics/bitmap_context.h"
#include "renderer/entity_renderer.h"

namespace {

// The longer side of the logical display, so offsets built from it clear the screen whichever side
// is longer.
double LargerScreenSide() {
  const platform::Size size = krvcore::system::DisplayInfo::DisplayLogicalSize();
  return std::max(size.width, size.height);
}

bool IsOutside(const platform::Rect& frame) {
  const platform::Rect outside = KRVOffscreenEntitiesHostView::outsideSnapshotArea();
  return frame.origin == outside.origin && frame.size == outside.size;
}

}  // namespace

// Clipping keeps a hosted view from drawing past its container; with autoresizing off, resizing a
// container leaves the hosted view's frame alone.
std::shared_ptr<KRVOffscreenEntityView> KRVOffscreenEntityView::create() {
  auto view = platform::View::make<KRVOffscreenEntityView>({});
  view->setClipsToBounds(true);
  view->setAutoresizesSubviews(false);
  return view;
}

// Only a container sitting directly in a host reports the departure; anywhere else, removing a
// subview reports nothing.
void KRVOffscreenEntityView::willRemoveSubview(platform::View& subview) {
  if (auto host = std::dynamic_pointer_cast<KRVOffscreenEntitiesHostView>(superview())) {
    host->willRemoveEntityView(subview);
  }
}

std::shared_ptr<KRVOffscreenEntitiesHostView> KRVOffscreenEntitiesHostView::create() {
  auto host = platform::View::make<KRVOffscreenEntitiesHostView>({});
  // The host holds the behaviour and the behaviour holds the callback, so a strong capture would
  // keep the host alive through its own member; once the host is gone the callback does nothing.
  std::weak_ptr<KRVOffscreenEntitiesHostView> weak = host;
  host->behavior_ = krvcore::base::MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
      kKRVOffscreenHostViewBehaviorID, kKRVOffscreenHostViewBehaviorPriority, 0,
      [weak](krvcore::renderer::EntityRenderer*) {
        if (auto self = weak.lock()) self->newFrame();
        return false;
      });
  return host;
}

platform::Rect KRVOffscreenEntitiesHostView::outsideSnapshotArea() {
  // Computed once, from the display size at the first call. With zero size and a top edge twice
  // the larger screen side above the host's origin, a container here lies outside any render and
  // clips its view away.
  static const platform::Rect area(0, -2 * LargerScreenSide(), 0, 0);
  return area;
}

std::shared_ptr<platform::Image> KRVOffscreenEntitiesHostView::blankSnapshot() {
  // Made once per process, so callers can recognise the blank result by pointer. It is ceil(scale)
  // pixels square, at least 1: at scale 3 that is 3 pixels, or 1 point.
  static const std::shared_ptr<platform::Image> blank = [] {
    const double scale = krvcore::system::DisplayInfo::DisplayScale();
    const int side = std::max(1, static_cast<int>(std::ceil(scale)));
    return platform::BitmapContext::createRGB(side, side)->makeImage(scale);
  }();
  return blank;
}

platform::Rect KRVOffscreenEntitiesHostView::frameForEntityView(const platform::View* view) {
  if (view == nullptr || !view->layer()) return {};
  const auto presentation = view->layer()->presentationLayer();
  return (presentation ? presentation : view->layer())->frame();
}

platform::Point KRVOffscreenEntitiesHostView::shiftTransformForView(const platform::View* view,
                                                                    double s) {
  std::shared_ptr<const platform::Layer> layer;
  if (view != nullptr && view->layer()) {
    auto presentation = view->layer()->presentationLayer();
    layer = presentation ? presentation : view->layer();
  }
  if (!layer) return {0, 0};
  const platform::AffineTransform t = layer->transform();
  const platform::Size size = layer->bounds().size;
  // px and py place the anchor relative to the layer's centre in pixels, with y counted upward, so
  // an anchor on the top edge gives a positive py.
  const double w = size.width * s, h = size.height * s;
  const platform::Point anchor = layer->anchorPoint();
  const double px = (anchor.x - 0.5) * w;
  const double py = (0.5 - anchor.y) * h;
  // The result is M·v + t − v, where v = (−px, −py) is the centre seen from the anchor and M is
  // the transform's linear part: how far the transform, applied about the anchor, moves the
  // centre. Example: a 10-point layer at s = 2, anchor (0, 0), scale 2 gives px = −10 and py = 10,
  // so the result is (−10 + 20, −20 + 10) = (10, −10).
  return {px + (t.a * (-px) - t.c * py + t.tx), (t.b * (-px) - t.d * py + t.ty) + py};
}

void KRVOffscreenEntitiesHostView::didMoveToSuperview() {
  // Places the host twice the larger screen side right of and below its superview's origin, past
  // the visible area.
  const double m = LargerScreenSide();
  setCenter({2 * m, 2 * m});
  layer()->setAnchorPoint({0, 0});
}

void KRVOffscreenEntitiesHostView::addEntityView(const std::shared_ptr<platform::View>& view,
                                                 uint64_t type) {
  if (!view) return;
  active_.insert(view.get());
  auto found = hosted_.find(view.get());
  if (found != hosted_.end()) {
    // Already hosted: only the new user's bit is added, and the container keeps its place.
    found->second.container->setType(found->second.container->type() | type);
    return;
  }
  std::shared_ptr<KRVOffscreenEntityView> container;
  if (!unusedContainers_.empty()) {
    container = unusedContainers_.back();
    unusedContainers_.pop_back();
  } else {
    container = KRVOffscreenEntityView::create();
  }
  container->setType(type);
  // Recorded first: the view may leave an old container of this host on the way in.
  hosted_[view.get()] = {view, container};
  container->addSubview(view);
  addSubview(container);
  // The container is parked until the next layout, which packs it because the view is now active.
  container->setFrame(outsideSnapshotArea());
}

void KRVOffscreenEntitiesHostView::removeEntityView(const std::shared_ptr<platform::View>& view,
                                                    uint64_t type) {
  if (!view) return;
  auto found = hosted_.find(view.get());
  if (found == hosted_.end()) return;
  auto& container = *found->second.container;
  container.setType(container.type() & ~type);
  // This removal runs through the container's willRemoveSubview to willRemoveEntityView, which
  // erases the entry and pools the container.
  if (container.type() == 0) view->removeFromSuperview();
}

void KRVOffscreenEntitiesHostView::removeUnusedEntityViews(
    uint64_t type, const std::set<const platform::View*>& usedViews) {
  // Views are collected first because each removal erases its own entry from hosted_ through
  // willRemoveEntityView, which would break this loop.
  std::vector<std::shared_ptr<platform::View>> unused;
  for (auto& [key, hosted] : hosted_) {
    if (usedViews.count(key) != 0) continue;
    hosted.container->setType(hosted.container->type() & ~type);
    if (hosted.container->type() == 0) unused.push_back(hosted.view);
  }
  for (const auto& view : unused) view->removeFromSuperview();
}

void KRVOffscreenEntitiesHostView::willRemoveEntityView(platform::View& view) {
  auto found = hosted_.find(&view);
  if (found == hosted_.end()) {
    KRVCLog("A foreign UIView was detected.");
    return;
  }
  const auto container = found->second.container;
  // Removal with a user bit still set is logged but still carried out, and the bits go with the
  // entry.
  if (container->type() != 0) {
    KRVCLog("The UIView for a marker or info window should not be removed from its superview "
            "while in use.");
  }
  // The view itself is kept until its removal is over.
  const auto keep = found->second.view;
  hosted_.erase(found);
  active_.erase(&view);
  container->removeFromSuperview();
  while (unusedContainers_.size() > hosted_.size()) unusedContainers_.pop_back();
  // The pool was just trimmed to the number of hosted views, so with this container it holds at
  // most one more; when the last view leaves, the pool keeps only that view's container.
  unusedContainers_.push_back(container);
}

std::shared_ptr<KRVOffscreenEntityView> KRVOffscreenEntitiesHostView::containerForView(
    const platform::View* view) const {
  auto found = hosted_.find(view);
  return found == hosted_.end() ? nullptr : found->second.container;
}

std::shared_ptr<platform::Image> KRVOffscreenEntitiesHostView::snapshotForEntityView(
    const std::shared_ptr<platform::View>& view) {
  auto found = view ? hosted_.find(view.get()) : hosted_.end();
  if (found == hosted_.end()) {
    KRVCLog("Could not render the UIView for a marker or info window since it was removed from "
            "its superview while in use.");
    return blankSnapshot();
  }
  // The view is marked active even when there is no render yet, so the next layout packs it and
  // the next frame shows it.
  active_.insert(view.get());
  if (!frameSnapshot_) return blankSnapshot();
  const platform::Rect frame = found->second.container->frame();
  const double scale = frameSnapshot_->scale();
  // layoutSubviews starts the host's bounds at (0, 0), so a container's frame doubles as its crop
  // rect. floor and ceil widen the rect to whole pixels: x from 42 to 82 at scale 2 gives pixels
  // 84 to 164.
  const double x0 = std::floor(frame.minX() * scale), y0 = std::floor(frame.minY() * scale);
  const double x1 = std::ceil(frame.maxX() * scale), y1 = std::ceil(frame.maxY() * scale);
  // A parked container has zero size, so its rect is empty and the blank image comes back.
  if (!(x1 > x0 && y1 > y0)) return blankSnapshot();
  auto image = frameSnapshot_->cropped(static_cast<int>(x0), static_cast<int>(y0),
                                       static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  return image ? image : blankSnapshot();
}

bool KRVOffscreenEntitiesHostView::isSnapshotReadyForEntityView(
    const std::shared_ptr<platform::View>& view) const {
  if (!view || !frameSnapshot_) return false;
  auto found = hosted_.find(view.get());
  // True only for a hosted view whose container was packed, not parked. Unlike
  // snapshotForEntityView, it does not mark the view active.
  return found != hosted_.end() && !IsOutside(found->second.container->frame());
}

double KRVOffscreenEntitiesHostView::snapshotScale() const {
  return frameSnapshot_ ? frameSnapshot_->scale() : krvcore::system::DisplayInfo::DisplayScale();
}

void KRVOffscreenEntitiesHostView::newFrame() {
  // The old render is dropped first, so a host with no area leaves no capture and croppers get the
  // blank image.
  frameSnapshot_.reset();
  const platform::Rect b = bounds();
  if (b.size.width > 0 && b.size.height > 0) {
    // One render of the whole tree for every hosted view together.
    frameSnapshot_ = platform::LayerRenderer().renderImage(
        *layer(), krvcore::system::DisplayInfo::DisplayScale());
  }
  // Activity restarts each frame: only views asked for after this point are packed in the next
  // layout.
  active_.clear();
  if (!hosted_.empty()) setNeedsLayout();
}

platform::Size KRVOffscreenEntitiesHostView::prepareContainers() {
  double width = 0, height = 0;
  for (auto& [key, hosted] : hosted_) {
    if (active_.count(key) == 0) continue;
    const platform::Rect frame = frameForEntityView(hosted.view.get());
    // The view, wherever its frame lies, exactly fills its container.
    hosted.container->setBounds(frame);
    // Each width counts 2 extra points for the gap that layoutSubviews leaves after it, so three
    // 40-point views give 126 by 40.
    width += frame.size.width + 2;
    height = std::max(height, frame.size.height);
  }
  return {width, height};
}

void KRVOffscreenEntitiesHostView::layoutSubviews() {
  const platform::Size total = prepareContainers();
  // A row wraps once the running x squared exceeds the total area, so rows are about the square
  // root of that area wide. Example: three 40-point views give an area of 5040. After two views x
  // is 84, and 84² = 7056 > 5040, so the third view starts at y = 42 and the bounds come to 84 by
  // 84.
  const double area = total.width * total.height;
  double x = 0, y = 0, row = 0, widest = 0;
  // hosted_ is ordered by address, so placement follows the views' addresses, not the order they
  // were added in.
  for (auto& [key, hosted] : hosted_) {
    if (active_.count(key) == 0) {
      hosted.container->setFrame(outsideSnapshotArea());
      continue;
    }
    const platform::Size size = hosted.container->bounds().size;
    hosted.container->setFrame({x, y, size.width, size.height});
    row = std::max(row, size.height + 2);
    x = std::ceil(x + size.width + 2);
    widest = std::max(widest, x);
    if (x * x > area) {
      y = std::ceil(y + row);
      row = 0;
      x = 0;
    }
  }
  // With no active view the bounds shrink to zero, and newFrame then renders nothing.
  setBounds({0, 0, std::max(x, widest), y + row});
}

void KRVOffscreenEntitiesHostView::didCreateRenderer(
    krvcore::renderer::EntityRenderer& renderer, const KRVEntityProviderResources&,
    krvcore::base::reffed_ptr<krvcore::vector::Camera>) {
  // Every renderer gets the host's single behaviour, and willDestroyRenderer takes it off again.
  renderer.AddBehavior(behavior_);
}

void KRVOffscreenEntitiesHostView::willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) {
  renderer.RemoveBehavior(behavior_);
}

/*
 * Builds the map's markup items: each setter wraps its geometry and style in a new instance, adds
 * a tap item when asked, and hands the instance to the one behaviour, which adds it or swaps it in
 * for the item of the same id. providerWithPassID creates that behaviour with a callback that
 * passes tap-item hand-overs on to the bound UI handler. The renderer hooks set the behaviour up
 * and register it with the renderer, and take it down in the reverse order. Binding hands the
 * handler the tap items present at that moment and keeps them, so that release takes back exactly
 * those.
 */
#include "overlays/markup_provider.h"

#include <utility>

#include "overlays/colored_polyline_instance.h"
#include "overlays/markup_ground_overlay_instance.h"
#include "overlays/markup_polygon_instance.h"
#include "overlays/markup_polyline_instance.h"
#include "overlays/markup_tap_item.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::KRVMarkupInstance;

namespace {

// Item ids of every provider of the process; touched on the main thread only.
uint64_t next_id_ = 0;

}  // namespace

std::shared_ptr<KRVMarkupProvider> KRVMarkupProvider::providerWithPassID(
    krvcore::renderer::PassID pass) {
  // Built with new rather than make_shared because the constructor is private.
  std::shared_ptr<KRVMarkupProvider> provider(new KRVMarkupProvider(pass));
  // The callback is stored in the behaviour, which the provider owns, so it holds the provider
  // only weakly and never keeps it alive.
  std::weak_ptr<KRVMarkupProvider> weak = provider;
  provider->behavior_ = MakeReffed<krvcore::vector::KRVMarkupBehavior>(
      [weak](const std::shared_ptr<KRVMarkupTapItem>& oldItem,
             const std::shared_ptr<KRVMarkupTapItem>& newItem) {
        auto self = weak.lock();
        // Hand-overs made while the provider is gone or unbound are dropped; a later bind gives
        // the handler the tap items of the instances present then.
        if (!self || self->entityUIHandler_ == nullptr) return;
        KRVEntityUIHandler& handler = *self->entityUIHandler_;
        // Old and new means a replaced item, only new an added one, only old a removed one; with
        // neither nothing happens.
        if (oldItem && newItem) {
          handler.replaceTappableUIItem(oldItem, newItem);
        } else if (newItem) {
          handler.addTappableUIItem(newItem);
        } else if (oldItem) {
          handler.removeTappableUIItem(oldItem);
        }
      });
  return provider;
}

KRVMarkupProvider::~KRVMarkupProvider() = default;

// A zero id asks for a new one. The counter is incremented before it is read, so it never hands
// out 0: at 4, IDFor(0) answers 5, while IDFor(9) answers 9 and leaves the counter alone.
uint64_t KRVMarkupProvider::IDFor(uint64_t itemID) { return itemID != 0 ? itemID : ++next_id_; }

uint64_t KRVMarkupProvider::Queue(uint64_t itemID, uint64_t id,
                                  const reffed_ptr<KRVMarkupInstance>& instance) {
  // A caller-given id replaces the instance under that id; a new id is added, and the instance
  // carries it.
  if (itemID != 0) {
    behavior_->SwapInstance(id, instance);
  } else {
    behavior_->AddInstance(instance);
  }
  return id;
}

uint64_t KRVMarkupProvider::setPolyline(const std::vector<krvcore::model::Point2D>& points,
                                        const std::vector<krvcore::vector::ColorSpan>& spans,
                                        std::shared_ptr<platform::Image> textureImage,
                                        float width, bool tappable, uint32_t priority,
                                        uint64_t itemID) {
  // The id is fixed first so that the tap item and the instance report the same id.
  const uint64_t id = IDFor(itemID);
  std::shared_ptr<KRVMarkupTapItem> tap;
  if (tappable) {
    // The points are copied because the const vector also goes to the instance; the tap item gets
    // a polyline of its own.
    auto copy = points;
    tap = std::make_shared<KRVMarkupPolylineTapItem>(
        std::make_shared<KRVPolyline2D>(std::move(copy)), id, shared_from_this());
  }
  return Queue(itemID, id,
               MakeReffed<krvcore::vector::ColoredPolylineInstance>(
                   points, spans, std::move(textureImage), width, id, tap, priority));
}

uint64_t KRVMarkupProvider::setStyledPolyline(std::shared_ptr<KRVPolyline2D> polyline,
                                              const std::set<int>& fixedIndices,
                                              KRVPolylineDrawStyle::Ptr style, bool tappable,
                                              krvcore::vector::GeometryScaleMode scaleMode,
                                              uint32_t priority, uint64_t itemID) {
  const uint64_t id = IDFor(itemID);
  std::shared_ptr<KRVMarkupTapItem> tap;
  // The tap item must take the shared polyline here, before the call below moves it into the
  // instance; the other order would leave the tap item with a null polyline.
  if (tappable) tap = std::make_shared<KRVMarkupPolylineTapItem>(polyline, id, shared_from_this());
  return Queue(itemID, id,
               MakeReffed<krvcore::vector::KRVMarkupPolylineInstance>(
                   std::move(polyline), std::move(style), scaleMode, fixedIndices, id, tap,
                   priority));
}

uint64_t KRVMarkupProvider::setPolygon(std::shared_ptr<KRVPolygon2D> polygon,
                                       KRVPolygonDrawStyle::Ptr style, bool tappable,
                                       krvcore::vector::GeometryScaleMode scaleMode,
                                       uint32_t priority, uint64_t itemID) {
  const uint64_t id = IDFor(itemID);
  std::shared_ptr<KRVMarkupTapItem> tap;
  // As with polylines, the tap item shares the polygon before it is moved into the instance.
  if (tappable) tap = std::make_shared<KRVMarkupPolygonTapItem>(polygon, id, shared_from_this());
  return Queue(itemID, id,
               MakeReffed<krvcore::vector::KRVMarkupPolygonInstance>(
                   std::move(polygon), std::move(style), scaleMode, id, tap, priority));
}

uint64_t KRVMarkupProvider::setIcon(const krvcore::model::WrappedRectangle2D& bounds,
                                    KRVIconDrawStyle::Ptr style, bool tappable, uint32_t priority,
                                    uint64_t itemID, const std::string& name) {
  const uint64_t id = IDFor(itemID);
  std::shared_ptr<KRVMarkupTapItem> tap;
  if (tappable) {
    // The tap item keeps the style so its hit test can use the same anchor and bearing as the
    // drawing.
    tap = std::make_shared<KRVMarkupGroundOverlayTapItem>(bounds, id, shared_from_this(), style);
  }
  // A null style gives no icon, a centred anchor, no bearing and full opacity, the same anchor and
  // bearing defaults the tap item uses.
  std::shared_ptr<platform::Image> icon = style ? style->icon() : nullptr;
  const platform::Point anchor = style ? style->anchor() : platform::Point{0.5, 0.5};
  const double bearing = style ? style->bearing() : 0;
  const float opacity = style ? style->opacity() : 1.0f;
  return Queue(itemID, id,
               MakeReffed<krvcore::vector::KRVMarkupGroundOverlayInstance>(
                   bounds, std::move(icon), anchor, bearing, opacity, tap, priority, id, name));
}

void KRVMarkupProvider::removeItemWithID(uint64_t itemID) { behavior_->RemoveInstance(itemID); }

void KRVMarkupProvider::clearItems() { behavior_->ClearInstances(); }

void KRVMarkupProvider::itemTapped(uint64_t itemID) {
  if (auto handler = tapHandler_.lock()) handler->markupProviderItemTapped(*this, itemID);
}

void KRVMarkupProvider::didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                                          const KRVEntityProviderResources& resources,
                                          reffed_ptr<krvcore::vector::Camera> camera) {
  std::shared_ptr<KRVVectorMapSharedResources> shared;
  // Shared resources are optional; without them the behaviour gets a null pointer.
  if (resources.sharedResources()) shared = resources.sharedResources()->vectorMapSharedResources();
  // The behaviour is set up before the renderer gets it, so its first update already has the pass,
  // camera and atlases.
  behavior_->SetupRenderer(passID_, &renderer, std::move(camera), shared,
                           resources.textureAtlasesContext());
  renderer.AddBehavior(behavior_);
}

void KRVMarkupProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) {
  // Torn down while the renderer still holds it, then removed.
  behavior_->DestroyRenderer();
  renderer.RemoveBehavior(behavior_);
}

void KRVMarkupProvider::wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) {
  entityUIHandler_ = &handler;
  // Kept so release can hand back the very items given now, whatever instances exist then.
  boundSnapshot_ = behavior_->GetInstances();
  for (const auto& instance : boundSnapshot_) {
    if (instance->tapItem()) handler.addTappableUIItem(instance->tapItem());
  }
}

void KRVMarkupProvider::wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) {
  // Works from the snapshot, not from the behaviour's current instances.
  for (const auto& instance : boundSnapshot_) {
    if (instance->tapItem()) handler.removeTappableUIItem(instance->tapItem());
  }
  boundSnapshot_.clear();
  // With the pointer cleared, the behaviour's callback does nothing until the next bind.
  entityUIHandler_ = nullptr;
}

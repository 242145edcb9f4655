#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/entity_provider.h"
#include "mapview/entity_tap_ordering.h"
#include "model/krv_polygon_2d.h"
#include "model/point_2d.h"
#include "model/polyline_2d.h"
#include "model/wrapped_rectangle_2d.h"
#include "overlays/icon_draw_style.h"
#include "overlays/markup_behavior.h"
#include "overlays/polyline_draw_style.h"
#include "overlays/style_span.h"
#include "platform/graphics/image.h"
#include "renderer/render_pass.h"

class KRVMarkupProvider;

// Receives the taps on markup items (the map view).
class KRVMarkupTapHandler {
 public:
  virtual ~KRVMarkupTapHandler() = default;
  virtual void markupProviderItemTapped(KRVMarkupProvider& provider, uint64_t itemID) = 0;
};

// The map's entry point for lines, areas and ground overlays. Every change builds a new
// immutable instance, queued on the behaviour, which swaps it in at the next frame; a tappable
// item also gets a tap item for the view's tap queue. Never draws itself. Main thread only.
class KRVMarkupProvider : public KRVEntityProvider,
                          public std::enable_shared_from_this<KRVMarkupProvider> {
 public:
  // Tap class 24000, relative priority 1: what the map view gives its markup provider.
  static constexpr KRVEntityTapPriority kMapTapPriority{kKRVTapClassMarker, 1};

  static std::shared_ptr<KRVMarkupProvider> providerWithPassID(krvcore::renderer::PassID pass);
  ~KRVMarkupProvider() override;

  // Each setter answers the item id: itemID, or a new one from the process-wide counter when
  // itemID is 0 (the item is then added; otherwise it replaces the item of that id).
  uint64_t setPolyline(const std::vector<krvcore::model::Point2D>& points,
                       const std::vector<krvcore::vector::ColorSpan>& spans,
                       std::shared_ptr<platform::Image> textureImage, float width, bool tappable,
                       uint32_t priority, uint64_t itemID);
  uint64_t setStyledPolyline(std::shared_ptr<KRVPolyline2D> polyline,
                             const std::set<int>& fixedIndices, KRVPolylineDrawStyle::Ptr style,
                             bool tappable, krvcore::vector::GeometryScaleMode scaleMode,
                             uint32_t priority, uint64_t itemID);
  uint64_t setPolygon(std::shared_ptr<KRVPolygon2D> polygon, KRVPolygonDrawStyle::Ptr style,
                      bool tappable, krvcore::vector::GeometryScaleMode scaleMode,
                      uint32_t priority, uint64_t itemID);
  uint64_t setIcon(const krvcore::model::WrappedRectangle2D& bounds, KRVIconDrawStyle::Ptr style,
                   bool tappable, uint32_t priority, uint64_t itemID, const std::string& name);
  void removeItemWithID(uint64_t itemID);
  void clearItems();

  // Held weakly.
  void setTapHandler(std::weak_ptr<KRVMarkupTapHandler> handler) {
    tapHandler_ = std::move(handler);
  }
  // Nothing happens once the handler is gone.
  void itemTapped(uint64_t itemID);
  KRVEntityTapPriority tapPriority() const { return tapPriority_; }
  // Only tap items made afterwards take it.
  void setTapPriority(KRVEntityTapPriority priority) { tapPriority_ = priority; }

  const krvcore::base::reffed_ptr<krvcore::vector::KRVMarkupBehavior>& behavior() const {
    return behavior_;
  }
  KRVEntityUIHandler* entityUIHandler() const { return entityUIHandler_; }

  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;
  void wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) override;
  void wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) override;

 private:
  explicit KRVMarkupProvider(krvcore::renderer::PassID pass) : passID_(pass) {}
  uint64_t Queue(uint64_t itemID, uint64_t id,
                 const krvcore::base::reffed_ptr<krvcore::vector::KRVMarkupInstance>& instance);
  // The given id, or the next one of the process-wide counter for 0.
  static uint64_t IDFor(uint64_t itemID);

  krvcore::base::reffed_ptr<krvcore::vector::KRVMarkupBehavior> behavior_;
  KRVEntityUIHandler* entityUIHandler_ = nullptr;
  std::weak_ptr<KRVMarkupTapHandler> tapHandler_;
  const krvcore::renderer::PassID passID_;
  KRVEntityTapPriority tapPriority_;
  // The instances whose tap items the handler was given when bound.
  std::vector<krvcore::base::reffed_ptr<krvcore::vector::KRVMarkupInstance>> boundSnapshot_;
};

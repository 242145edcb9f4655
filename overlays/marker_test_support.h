#pragma once

// Marker tests' side of the map (included by tests only): a headless public map view whose
// overlay slot draws markers through a real sticker provider and off-screen host registered on
// its inner view, as the map view does for applications.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mapview/gl_view_snapshot.h"
#include "overlays/marker.h"
#include "overlays/offscreen_entities_host_view.h"
#include "overlays/overlay_test_support.h"
#include "overlays/stickers_entity_provider.h"
#include "platform/foundation/bundle.h"
#include "platform/graphics/image.h"
#include "tests/support/test_paths.h"

// The default marker comes from the resource bundle the build assembled; set before the first
// marker image is read.
inline void UseBuiltResourceBundle() { platform::Bundle::setMainBundlePath(krv_testing::BuildRoot()); }

// Hands markers to the sticker provider (recording every hand-over and the coordinate the layer
// presented at it); other overlays are only recorded.
class MarkerDrawingHandler : public RecordingOverlayHandler {
 public:
  struct HandOver {
    KRVCoordinate presented;
    uint64_t id;
  };

  void updateOverlay(KRVMapView& map, const std::shared_ptr<KRVOverlay>& overlay) override {
    auto marker = std::dynamic_pointer_cast<KRVMarker>(overlay);
    if (!marker || !stickers) {
      RecordingOverlayHandler::updateOverlay(map, overlay);
      return;
    }
    calls.push_back({"update", &map, overlay, nullptr, overlay->map(), overlay->overlayID()});
    if (marker->map().get() != &map) {
      stickers->removeStickerWithID(marker->overlayID());
      marker->layer()->removeFromSuperlayer();
      return;
    }
    // Implicit animations need the layer in a layer tree: the map's.
    if (!marker->layer()->superlayer()) map.layer()->addSublayer(marker->layer());
    const auto presentation = marker->layer()->presentationLayer();
    const KRVCoordinate presented =
        std::static_pointer_cast<KRVMarkerLayer>(presentation)->coord();
    marker->setOverlayID(stickers->updateSticker(marker->style(), presented, marker->overlayID()));
    handOvers.push_back({presented, marker->overlayID()});
  }

  std::shared_ptr<KRVStickersEntityProvider> stickers;
  std::vector<HandOver> handOvers;
};

// A shown map of 320 x 480 points under manual time with markers drawn by stickers.
struct StickerMapFixture : PublicMapViewFixture {
  std::shared_ptr<MarkerDrawingHandler> handler = std::make_shared<MarkerDrawingHandler>();
  std::shared_ptr<KRVOffscreenEntitiesHostView> host = KRVOffscreenEntitiesHostView::create();
  std::shared_ptr<KRVStickersEntityProvider> stickers =
      std::make_shared<KRVStickersEntityProvider>(host);

  StickerMapFixture() {
    UseBuiltResourceBundle();
    handler->stickers = stickers;
    map->setOverlayHandler(handler);
    map->addSubview(host);
    map->mapView()->addEntityProvider(host);
    map->mapView()->addEntityProvider(stickers);
  }
  ~StickerMapFixture() {
    map->mapView()->removeEntityProvider(stickers);
    map->mapView()->removeEntityProvider(host);
  }

  KRVStickerBehavior& behavior() { return *stickers->behavior(); }
  std::shared_ptr<platform::Image> Snapshot() { return KRVImageFromSelfSnapshot(*map->mapView()); }
};

// An opaque image of one colour (0xAARRGGBB, premultiplied) at a scale.
inline std::shared_ptr<platform::Image> SolidImage(int width, int height, uint32_t argb,
                                                   double scale = 1) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) std::memcpy(&bytes[i], &argb, 4);
  return platform::Image::withPixels(width, height, platform::PixelFormat::ARGB32Premultiplied,
                                     std::move(bytes), scale);
}

// The W3C "color" blend of a source colour over a backdrop (straight channels in [0, 1]).
struct Rgb {
  double r, g, b;
};
inline double Lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
inline Rgb ClipColor(Rgb c) {
  const double l = Lum(c);
  const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto f = [&](double v) {
    if (n < 0) v = l + (v - l) * l / (l - n);
    if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
    return v;
  };
  return {f(c.r), f(c.g), f(c.b)};
}
inline Rgb SetLum(Rgb c, double l) {
  const double d = l - Lum(c);
  return ClipColor({c.r + d, c.g + d, c.b + d});
}

// The tinted default marker's straight colour where the default marker shows `backdrop`
// (0xRRGGBBAA): the colour blend by the general formula (the plain tint where the backdrop is
// partly clear), then destination-in, which keeps the marker's alpha and this colour.
inline Rgb TintedMarkerColor(uint32_t backdrop, const platform::Color& tint) {
  const double alpha = (backdrop & 0xFF) / 255.0;
  const Rgb cb{((backdrop >> 24) & 0xFF) / 255.0, ((backdrop >> 16) & 0xFF) / 255.0,
               ((backdrop >> 8) & 0xFF) / 255.0};
  const Rgb blend = SetLum({tint.red, tint.green, tint.blue}, Lum(cb));
  return {(1 - alpha) * tint.red + alpha * blend.r, (1 - alpha) * tint.green + alpha * blend.g,
          (1 - alpha) * tint.blue + alpha * blend.b};
}

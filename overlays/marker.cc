/*
 * Implements the marker, whose position, rotation and opacity live on its own KRVMarkerLayer so
 * that layer animations move it. When the layer displays, the marker drops its cached draw style
 * and hands itself to its map, usually through the main run loop. style() is rebuilt lazily from
 * the layer's presented values and the marker's stored fields. frameForCamera() projects the
 * presented coordinate through a camera into a screen rectangle, which tap hit tests and the
 * accessibility frame both use. Most setters that change drawing drop the style before calling
 * updateOnMap(), so the next draw rebuilds it.
 */
#include "overlays/marker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/display_info.h"
#include "mapview/api_event_sink.h"
#include "mapview/map_view.h"
#include "mapview/vector_map_view.h"
#include "model/model_constants.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/window.h"
#include "services/services.h"

namespace {

using krvcore::model::Point2D;

using krvcore::model::kRadiansPerDegree;

bool IsValid(KRVCoordinate c) { return platform::LocationCoordinate2DIsValid(c); }

// The presented layer (the layer itself when it has no presentation).
std::shared_ptr<const platform::Layer> Presented(const KRVMarkerLayer& layer) {
  // While an animation runs, the presentation layer holds the in-flight values, so drawing and hit
  // tests follow the animation rather than its end value.
  auto presentation = layer.presentationLayer();
  if (presentation) return presentation;
  return std::static_pointer_cast<const platform::Layer>(layer.shared_from_this());
}

// Longitude is wrapped on the way out, since an animation can carry it outside the usual range.
KRVCoordinate PresentedCoord(const KRVMarkerLayer& layer) {
  const auto presented = Presented(layer);
  return {
      presented->valueForKey(kKRVMarkerLayerLatitudeKey).doubleValue(),
      KRVMarkerWrapLongitude(presented->valueForKey(kKRVMarkerLayerLongitudeKey).doubleValue())};
}

// Wraps the borrowed camera with kTakeNewRef so it can go where a counted pointer is required;
// const is cast away only for that.
krvcore::base::reffed_ptr<krvcore::vector::Camera> Counted(const krvcore::vector::Camera& camera) {
  return krvcore::base::reffed_ptr<krvcore::vector::Camera>(
      const_cast<krvcore::vector::Camera*>(&camera), krvcore::base::kTakeNewRef);
}

// Strict overlap of two rectangles; an empty rectangle meets nothing.
bool Meets(const platform::Rect& a, const platform::Rect& b) {
  // Only `a` is tested for emptiness, and edges are compared strictly, so two rectangles that
  // merely touch do not meet.
  if (a.size.width <= 0 || a.size.height <= 0) return false;
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

platform::Rect KRVAccessibilityFrameOnMap(
    const KRVVectorMapView& map, const platform::View& view,
    const std::function<platform::Rect(const krvcore::vector::Camera&)>& frameForCamera) {
  const auto camera = map.viewCameraCopy();
  // A map without a view camera yields the zero rectangle.
  if (!camera) return {};
  return view.convertRectToView(frameForCamera(*camera), nullptr);
}

int32_t KRVMarkerOrderedDepth(float depth) {
  // Example: 1.0f has bits 0x3F800000 and stays as is; -1.0f gives 0xC07FFFFF and -2.0f gives
  // 0xBFFFFFFF, so -2 sorts below -1, which sorts below 0.
  const int32_t i = std::bit_cast<int32_t>(depth);
  if (i >= 0) return i;
  return static_cast<int32_t>(0x7FFFFFFFu - static_cast<uint32_t>(i));
}

std::shared_ptr<KRVMarker> KRVMarker::create() {
  auto marker = std::make_shared<KRVMarker>();
  // init() runs after make_shared because self() needs the shared ownership for the layer's
  // delegate.
  marker->init();
  return marker;
}

std::shared_ptr<KRVMarker> KRVMarker::markerWithPosition(KRVCoordinate position) {
  auto marker = create();
  marker->setPosition(position);
  return marker;
}

void KRVMarker::init() {
  createLayer();
  {
    // Actions are disabled inside a scope, so the invalid starting coordinate and opacity are set
    // without implicit animations and the setting ends with the scope.
    platform::TransactionScope scope;
    platform::Transaction::setDisableActions(true);
    layer_->setLatitude(platform::kLocationCoordinate2DInvalid.latitude);
    layer_->setLongitude(platform::kLocationCoordinate2DInvalid.longitude);
    layer_->setOpacity(1.0);
  }
  // Calls the base setter directly, so a new marker joins the tap queue at once.
  KRVOverlay::setTappable(true);
  setAccessibilityTraits(platform::kAccessibilityTraitButton);
}

KRVMarker::~KRVMarker() {
  // The layer can outlive the marker, so its delegate is cleared to stop callbacks into a dead
  // marker.
  if (layer_) layer_->setDelegate({});
}

void KRVMarker::createLayer() {
  layer_ = KRVMarkerLayer::create();
  layer_->setDelegate(std::dynamic_pointer_cast<platform::LayerDelegate>(self()));
  // Joining a window's layer tree once gives the layer the presentation a shown layer has;
  // without a key window (headless) there is nothing to join.
  if (auto window = platform::Window::keyWindow()) {
    window->layer()->addSublayer(layer_);
    layer_->removeFromSuperlayer();
  }
}

std::shared_ptr<platform::Image> KRVMarker::defaultMarker() {
  // Function-local static: the image is loaded on first use and kept, even when the load yields
  // null.
  static const std::shared_ptr<platform::Image> image = KRVServices::imageNamed("default_marker");
  return image;
}

std::shared_ptr<platform::Image> KRVMarker::markerImageWithColor(
    std::optional<platform::Color> color) {
  const auto marker = defaultMarker();
  // Without a colour, or without a bundled image, the default image comes back untinted.
  if (!color || !marker) return marker;
  const double scale = krvcore::system::DisplayInfo::DisplayScale();
  const platform::Size size = marker->size();
  // Pixel size, rounded up: 20.5 x 36 points at scale 2 gives 41 x 72 pixels.
  const int width = static_cast<int>(std::ceil(size.width * scale));
  const int height = static_cast<int>(std::ceil(size.height * scale));
  auto context = platform::BitmapContext::createRGB(width, height);
  // A failed context yields null rather than the untinted marker.
  if (!context) return nullptr;
  const platform::Rect all(0, 0, width, height);
  context->drawImage(*marker, all);
  // The colour's hue and saturation at the marker's luminosity, then cut back to its shape.
  context->setBlendMode(platform::BlendMode::Color);
  context->setFillColor(*color);
  context->fillRect(all);
  // DestinationIn keeps the tinted pixels only where the marker is opaque, with full alpha so the
  // mask is not faded.
  context->setBlendMode(platform::BlendMode::DestinationIn);
  context->setAlpha(1);
  context->drawImage(*marker, all);
  // The context's scale goes into the image, so the result keeps the marker's size in points.
  return context->makeImage(scale);
}

void KRVMarker::setPosition(KRVCoordinate position) {
  // Latitude and longitude are set in one transaction, so they animate together.
  platform::TransactionScope scope;
  // The first placement does not animate from the invalid coordinate.
  if (!IsValid(this->position())) platform::Transaction::setDisableActions(true);
  layer_->setLatitude(position.latitude);
  layer_->setLongitude(position.longitude);
}

void KRVMarker::setRotation(double rotation) {
  // The usage event is recorded on every call, even when the value does not change.
  KRVRecordAPIEvent(kKRVSDKEventMarkerRotation, kKRVSDKEventMarkerRotationNumber);
  layer_->setRotation(rotation);
}

void KRVMarker::setOpacity(float opacity) {
  KRVRecordAPIEvent(kKRVSDKEventMarkerAlpha, kKRVSDKEventMarkerAlphaNumber);
  layer_->setOpacity(opacity);
}

void KRVMarker::setSnippet(std::optional<std::string> snippet) {
  // The snippet is not part of the style, so the cached style is kept.
  snippet_ = std::move(snippet);
  updateOnMap();
}

void KRVMarker::setIcon(std::shared_ptr<platform::Image> icon) {
  icon_ = std::move(icon);
  dropStyle();
  updateOnMap();
}

void KRVMarker::setIconView(std::shared_ptr<platform::View> view) {
  iconView_ = std::move(view);
  dropStyle();
  updateOnMap();
}

void KRVMarker::setGroundAnchor(platform::Point anchor) {
  groundAnchor_ = anchor;
  dropStyle();
  updateOnMap();
}

void KRVMarker::setInfoWindowAnchor(platform::Point anchor) {
  infoWindowAnchor_ = anchor;
  dropStyle();
  updateOnMap();
}

void KRVMarker::setFlat(bool flat) {
  KRVRecordAPIEvent(kKRVSDKEventMarkerFlat, kKRVSDKEventMarkerFlatNumber);
  flat_ = flat;
  dropStyle();
  updateOnMap();
}

void KRVMarker::setDraggable(bool draggable) {
  KRVMapView::RequireMainThread();
  KRVRecordAPIEvent(kKRVSDKEventMarkerDraggable, kKRVSDKEventMarkerDraggableNumber);
  draggable_ = draggable;
  updateOnMap();
}

void KRVMarker::setTracksViewChanges(bool tracks) {
  tracksViewChanges_ = tracks;
  dropStyle();
  updateOnMap();
}

void KRVMarker::setTracksInfoWindowChanges(bool tracks) {
  tracksInfoWindowChanges_ = tracks;
  dropStyle();
  updateOnMap();
}

void KRVMarker::setAppearAnimation(uint32_t animation) {
  KRVMapView::RequireMainThread();
  appearAnimation_ = animation;
  // No hand-over here; the new animation only applies when something else calls updateOnMap().
  dropStyle();
}

void KRVMarker::setZIndex(int32_t zIndex) {
  // The z-index goes into the style, so the style is dropped even when the tap order needs no
  // change.
  dropStyle();
  KRVOverlay::setZIndex(zIndex);
  if (tapOrdering_.zOrder.first == zIndex) return;
  if (isTappable()) {
    // Leaving and rejoining the tap queue re-sorts the marker there.
    setTappable(false);
    tapOrdering_.zOrder.first = zIndex;
    setTappable(true);
  } else {
    tapOrdering_.zOrder.first = zIndex;
  }
}

void KRVMarker::setPanoramaView(const std::shared_ptr<KRVPanoramaMarkerView>& view) {
  KRVMapView::RequireMainThread();
  auto old = panoramaView_.lock();
  // Setting the same view again does nothing.
  if (old == view) return;
  auto me = std::static_pointer_cast<KRVMarker>(self());
  // The link is cleared before the old view is told, so the old view sees that the marker no
  // longer points to it.
  panoramaView_.reset();
  if (old) old->updateMarker(me);
  panoramaView_ = view;
  if (view) view->updateMarker(me);
}

KRVStickerDrawStyle::Ptr KRVMarker::style() const {
  // style_ is mutable so that this const getter can fill the cache.
  if (style_) return style_;
  const auto source = Presented(*layer_);
  // The layer keeps degrees; the style takes radians.
  const double rotation =
      source->valueForKey(kKRVMarkerLayerRotationKey).doubleValue() * kRadiansPerDegree;
  // Drawn opacity is clamped, so 1.5 draws as 1 and -0.2 draws as 0.
  const float opacity = std::clamp(static_cast<float>(source->opacity()), 0.0f, 1.0f);
  const bool animated = appearAnimation_ != 0;
  // A view wins over an icon; only the view style takes tracksViewChanges.
  if (iconView_) {
    style_ = KRVStickerDrawStyle::styleWithView(
        iconView_, groundAnchor_, infoWindowAnchor_, animated, flat_, tracksViewChanges_,
        tracksInfoWindowChanges_, rotation, zIndex(), opacity);
  } else {
    style_ = KRVStickerDrawStyle::styleWithIcon(
        icon_ ? icon_ : defaultMarker(), groundAnchor_, infoWindowAnchor_, animated, flat_,
        tracksInfoWindowChanges_, rotation, zIndex(), opacity);
  }
  return style_;
}

void KRVMarker::updateOnMap() {
  KRVOverlay::updateOnMap();
  // The panorama view is held weakly; once it is gone only the map is updated.
  if (auto panorama = panoramaView_.lock()) {
    panorama->updateMarker(std::static_pointer_cast<KRVMarker>(self()));
  }
}

bool KRVMarker::displayLayer(platform::Layer&) {
  // The posted block captures a weak pointer, so a pending display never keeps a released marker
  // alive.
  std::weak_ptr<KRVOverlay> weak = self();
  auto handOver = [weak] {
    auto marker = std::static_pointer_cast<KRVMarker>(weak.lock());
    if (!marker) return;
    marker->dropStyle();
    marker->updateOnMap();
  };
  if (platform::RunLoop::isMainThread()) {
    handOver();
  } else {
    platform::RunLoop::main()->performBlock(handOver);
  }
  // Always reports the display as handled.
  return true;
}

platform::Rect KRVMarker::frameForCamera(const krvcore::vector::Camera& camera) const {
  const KRVCoordinate coord = PresentedCoord(*layer_);
  if (!IsValid(coord)) return {};
  const Point2D p = Point2D::MakeWithLatLong(coord.latitude, coord.longitude);
  const auto& position = camera.GetCameraPosition();
  // World units per pixel at the target's depth; reach is twice the larger render side, e.g. 2 x
  // 960 pixels' worth of units for a 640 x 960 render.
  const double unitsPerPixel = static_cast<double>(camera.eye_distance()) /
                               (camera.render_height_px() * camera.focal_factor());
  const double reach =
      2.0 * std::max(camera.render_width_px(), camera.render_height_px()) * unitsPerPixel;
  // Wrapping picks the copy of the marker nearest the target across the antimeridian.
  const Point2D d = (p - position.target()).wrapXToWorldBounds();
  const float dx = static_cast<float>(d.x), dy = static_cast<float>(d.y);
  const float reachF = static_cast<float>(reach);
  // Compares squared distances in float, avoiding a square root.
  if (dx * dx + dy * dy > reachF * reachF) return {};

  const auto style = this->style();
  const auto counted = Counted(camera);
  // Projects the style's centre at the marker's point; the result is in pixels and is divided by
  // render_scale below to get points.
  const krvcore::math::Vector2f s = style->projectAnchor({0.5, 0.5}, p, counted);
  const double scale = camera.render_scale();
  platform::Size size = style->insetSize();
  if (position.viewing_angle_radians() != 0) {
    // The copy of the point nearest the target.
    const float depth = camera.GetSceneDepth(position.target() + d, true);
    if (depth > 0) {
      // Example: eye distance 100 and depth 200 halve the frame.
      const double ratio = camera.eye_distance() / depth;
      size = {size.width * ratio, size.height * ratio};
    }
  }
  double angle =
      style->flat() ? style->rotation() + position.bearing_radians() : -style->rotation();
  // A turned rectangle's box repeats every half turn, so the angle is brought into [0, π): -π/2
  // becomes π/2.
  if (angle < 0 || angle >= std::numbers::pi) {
    angle = std::fmod(std::fmod(angle, std::numbers::pi) + std::numbers::pi, std::numbers::pi);
  }
  if (angle != 0) {
    const float a = static_cast<float>(angle);
    const double c = std::abs(std::cos(a)), sn = std::abs(std::sin(a));
    // Box of the turned frame: 20 x 40 at π/2 becomes 40 x 20; at π/4 both sides are about 42.4.
    size = {size.width * c + size.height * sn, size.width * sn + size.height * c};
  }
  // The frame is centred on the projected point.
  return {s.x / scale - size.width / 2, s.y / scale - size.height / 2, size.width, size.height};
}

bool KRVMarker::isHitByTapAt(platform::Point point, const krvcore::vector::Camera& camera) const {
  // A 4-point square centred on the tap.
  const platform::Rect box(point.x - kKRVStickerTapPadding / 2, point.y - kKRVStickerTapPadding / 2,
                           kKRVStickerTapPadding, kKRVStickerTapPadding);
  return Meets(frameForCamera(camera), box);
}

bool KRVMarker::isHitByTap(const krvcore::model::WrappedFrustum2D&, const platform::Point& coords,
                           const krvcore::vector::Camera& camera) const {
  // The frustum is ignored; only the tap point and camera count.
  return isHitByTapAt(coords, camera);
}

void KRVMarker::updateZOrderForCamera(const krvcore::vector::Camera& camera) {
  const KRVCoordinate coord = PresentedCoord(*layer_);
  if (!IsValid(coord)) return;
  const auto& position = camera.GetCameraPosition();
  double bearing = position.bearing_radians();
  const double turn = 2 * std::numbers::pi;
  // Bearing is brought into [0, 2π); -π/2 becomes 3π/2.
  if (bearing < 0 || bearing >= turn) bearing = std::fmod(std::fmod(bearing, turn) + turn, turn);
  const float b = static_cast<float>(bearing);
  const Point2D d = (position.target() - Point2D::MakeWithLatLong(coord.latitude, coord.longitude))
                        .wrapXToWorldBounds();
  // Depth is the component of the offset from marker to target along the bearing's unit vector
  // (sin b, cos b).
  const float depth = static_cast<float>(d.x) * std::sin(b) + static_cast<float>(d.y) * std::cos(b);
  tapOrdering_.zOrder.second = KRVMarkerOrderedDepth(depth);
}

void KRVMarker::wasTapped() {
  // A marker that is not on a map ignores taps.
  if (auto map = this->map()) map->didTapMarker(std::static_pointer_cast<KRVMarker>(self()));
}

platform::Rect KRVMarker::accessibilityFrame() const {
  auto map = this->map();
  // Zero rectangle when the marker is off a map or the map has no map view.
  if (!map || !map->mapView()) return {};
  return KRVAccessibilityFrameOnMap(
      *map->mapView(), *map,
      [this](const krvcore::vector::Camera& camera) { return frameForCamera(camera); });
}

std::shared_ptr<KRVOverlay> KRVMarker::copy() const {
  auto copy = std::make_shared<KRVMarker>();
  // The copy is set up through its setters, so its first setPosition lands on an invalid
  // coordinate and does not animate.
  copy->init();
  copyOverlayPropertiesTo(*copy);
  copy->setPosition(position());
  copy->setSnippet(snippet_);
  copy->setIcon(icon_);
  copy->setIconView(iconView_);
  copy->setGroundAnchor(groundAnchor_);
  copy->setInfoWindowAnchor(infoWindowAnchor_);
  copy->setTracksViewChanges(tracksViewChanges_);
  copy->setTracksInfoWindowChanges(tracksInfoWindowChanges_);
  copy->setAppearAnimation(appearAnimation_);
  copy->setDraggable(draggable_);
  copy->setFlat(flat_);
  // Copying rotation and opacity records their usage events again.
  copy->setRotation(rotation());
  copy->setOpacity(opacity());
  // The tap ordering is copied last, so the copy's ordering ends up exactly the source's.
  copy->setTapOrdering(tapOrdering_);
  return copy;
}

std::string KRVMarker::description() const {
  std::string parts;
  char position[64];
  // Prints the layer's model values, not the presented ones, to six decimals.
  std::snprintf(position, sizeof position, "(%.6f, %.6f)", layer_->latitude(), layer_->longitude());
  parts = position;
  if (iconView_) parts += ", " + KRVObjectDescription("View", iconView_.get());
  if (icon_) parts += ", " + KRVObjectDescription("Image", icon_.get());
  return KRVOverlay::description() + " " + parts;
}

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "model/point_2d.h"
#include "overlays/overlay.h"
#include "overlays/path.h"
#include "overlays/style_span.h"
#include "platform/graphics/image.h"

// Usage events of the polyline setters.
inline constexpr char kKRVSDKEventPolylineSetPoints[] = "lp";
inline constexpr char kKRVSDKEventPolylineWidth[] = "lw";
inline constexpr char kKRVSDKEventPolylineColor[] = "lc";
inline constexpr char kKRVSDKEventPolylineGeodesic[] = "lg";
inline constexpr char kKRVSDKEventPolylineTexture[] = "lt";
inline constexpr char kKRVSDKEventPolylineSpans[] = "ls";
inline constexpr char kKRVSDKEventPolylineSpansGradient[] = "lsG";
inline constexpr char kKRVSDKEventPolylineSpansFractional[] = "lsF";

// A path drawn as a line, in one colour or in spans of solid or gradient colours, straight on
// the Mercator plane or along great circles. Only what the application set is kept; the world
// points and colour spans the map draws are computed on first read after a change.
class KRVPolyline : public KRVOverlay {
 public:
  KRVPolyline() = default;
  static std::shared_ptr<KRVPolyline> polylineWithPath(const std::shared_ptr<KRVPath>& path);

  uint32_t type() const override { return kKRVOverlayTypePolyline; }
  std::string className() const override { return "KRVPolyline"; }

  // Every setter stores, invalidates the computed geometry, hands over, then counts its use.
  const std::shared_ptr<KRVPath>& path() const { return path_; }
  // A mutable path is copied into an immutable one.
  void setPath(const std::shared_ptr<KRVPath>& path);
  double strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(double width);
  // None draws in the default colour.
  const std::optional<platform::Color>& strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<platform::Color> color);
  // Only an image exactly one pixel high is taken; another clears the texture and is logged.
  const std::shared_ptr<platform::Image>& strokeTexture() const { return strokeTexture_; }
  void setStrokeTexture(const std::shared_ptr<platform::Image>& texture);
  bool geodesic() const { return geodesic_; }
  void setGeodesic(bool geodesic);
  const KRVStyleSpanArray& spans() const { return spans_; }
  void setSpans(KRVStyleSpanArray spans);

  // The drawn geometry: empty for fewer than two vertices.
  const std::vector<krvcore::model::Point2D>& points();
  const std::vector<krvcore::vector::ColorSpan>& colorSpans();

  // Carries the texture and the geodesic flag too.
  std::shared_ptr<KRVOverlay> copy() const override;
  std::string description() const override;
  platform::Rect accessibilityFrame() const override;

 private:
  void invalidate();
  void update();

  std::shared_ptr<KRVPath> path_;
  double strokeWidth_ = 1.0;
  std::optional<platform::Color> strokeColor_ = kDefaultPolylineColor;
  std::shared_ptr<platform::Image> strokeTexture_;
  bool geodesic_ = false;
  KRVStyleSpanArray spans_;
  std::vector<krvcore::model::Point2D> points_;
  std::vector<krvcore::vector::ColorSpan> colorSpans_;
};

// The screen frame of the world rectangle of the path's bounds, from the overlay's container;
// the zero rectangle without a container (or the zero world rectangle without a path).
platform::Rect KRVPathAccessibilityFrame(const KRVEntityAccessibleUIItem& item,
                                         const std::shared_ptr<KRVPath>& path);

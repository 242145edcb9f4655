#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "model/krv_polygon_2d.h"
#include "overlays/overlay.h"
#include "overlays/path.h"
#include "overlays/polyline_draw_style.h"

inline constexpr char kKRVSDKEventPolygonHoles[] = "sh";

// The fill of a new polygon: blue at 0.3 in single precision.
inline constexpr platform::Color kKRVPolygonDefaultFillColor{0, 0, 1,
                                                             static_cast<double>(0.3f)};

// A filled area bounded by an outer path, with optional holes and an outline, drawn straight on
// the Mercator plane or with geodesic edges. The map reads its world contours (polygon2D, rebuilt
// on every read) and its draw style (kept until the width or a colour changes).
class KRVPolygon : public KRVOverlay {
 public:
  using Holes = std::vector<std::shared_ptr<KRVPath>>;

  KRVPolygon() = default;
  static std::shared_ptr<KRVPolygon> polygonWithPath(const std::shared_ptr<KRVPath>& path);

  uint32_t type() const override { return kKRVOverlayTypePolygon; }
  std::string className() const override { return "KRVPolygon"; }

  const std::shared_ptr<KRVPath>& path() const { return path_; }
  void setPath(const std::shared_ptr<KRVPath>& path);
  const std::optional<Holes>& holes() const { return holes_; }
  // Each hole is copied. A missing (null) hole raises NSInvalidArgumentException and keeps the
  // holes as they were; none at all (nullopt) is stored without counting a usage event.
  void setHoles(std::optional<Holes> holes);
  double strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(double width);
  // None: no outline.
  std::optional<platform::Color> strokeColor() const;
  void setStrokeColor(std::optional<platform::Color> color);
  // None: no fill.
  std::optional<platform::Color> fillColor() const;
  void setFillColor(std::optional<platform::Color> color);
  bool geodesic() const { return geodesic_; }
  void setGeodesic(bool geodesic);

  // The outline is a solid line of the stroke width and colour when the width is above 0 and a
  // colour is set.
  KRVPolygonDrawStyle::Ptr style();
  // Closed contours of the path and of each hole; an empty outer contour without a path.
  std::shared_ptr<KRVPolygon2D> polygon2D() const;
  // The world points of the outer contour, as polygon2D takes them.
  std::vector<krvcore::model::Point2D> outerContourPoints() const;

  // Carries the geodesic flag too.
  std::shared_ptr<KRVOverlay> copy() const override;
  std::string description() const override;
  platform::Rect accessibilityFrame() const override;

 private:
  std::shared_ptr<KRVPath> path_;
  std::optional<Holes> holes_;
  double strokeWidth_ = 1.0;
  // Colour objects: a rebuilt style holds the same object while the colour is unchanged.
  KRVColorRef strokeColor_;
  KRVColorRef fillColor_ = KRVMakeColor(kKRVPolygonDefaultFillColor);
  bool geodesic_ = false;
  KRVPolygonDrawStyle::Ptr style_;
};

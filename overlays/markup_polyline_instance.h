#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "model/polyline_2d.h"
#include "overlays/markup_instance.h"
#include "overlays/polyline_draw_style.h"
#include "vector/polyline_simplifier.h"

namespace krvcore::vector {

// A line whose segments follow a list of draw styles (route colours, solid runs, stamps),
// simplified per zoom by the shared simplifier and drawn with one entity per run of styles that
// combine.
class KRVMarkupPolylineInstance : public KRVMarkupInstance {
 public:
  using StyleMap = std::map<int, uint32_t>;  // vertex index -> style key

  KRVMarkupPolylineInstance(std::shared_ptr<KRVPolyline2D> polyline,
                            KRVPolylineDrawStyle::Ptr style, GeometryScaleMode scaleMode,
                            const std::set<int>& fixedIndices, uint64_t itemID,
                            std::shared_ptr<KRVMarkupTapItem> tapItem, uint32_t priority);

  void UpdateEntities(float zoom, const Camera& camera, renderer::EntityRenderer* renderer,
                      renderer::MapProxySortedRenderBin* bin, KRVMarkupBehavior* behavior) override;
  void UpdateTransform(const Camera& camera) override;
  bool NeedsUpdate(bool zoomChanged, bool textureRefresh, const Camera& camera) override;

  // Stores the style under the low 32 bits of `hash`, or the next key not taken by a style
  // that is not equal to it; answers the key.
  static uint32_t StyleKeyFor(std::map<uint32_t, KRVPolylineDrawStyle::Ptr>* styles,
                              const KRVPolylineDrawStyle::Ptr& style, uint64_t hash);

  const std::map<uint32_t, KRVPolylineDrawStyle::Ptr>& stylesByKey() const { return styles_; }
  const StyleMap& styleStarts() const { return styleStarts_; }
  bool clipped() const { return clipped_; }

 protected:
  ~KRVMarkupPolylineInstance() override = default;

 private:
  void UpdateSimplifier(float halfWidthPt, float worldUnitsPerPoint, float zoom);
  void ClipPolyline(const SimplifyResult& result, const model::Rectangle2D& rectangle,
                    std::vector<std::pair<model::Polyline2D, StyleMap>>* pieces) const;
  void CreateEntities(const model::PolylineSpan2D& polyline, const StyleMap& map, float extrusion,
                      float antialiasWidth, renderer::EntityRenderer* renderer,
                      renderer::MapProxySortedRenderBin* bin, KRVMarkupBehavior* behavior);

  float lastZoom_ = 0;
  bool clipped_ = false;
  const std::shared_ptr<KRVPolyline2D> polyline_;
  const KRVPolylineDrawStyle::Ptr style_;
  std::map<uint32_t, KRVPolylineDrawStyle::Ptr> styles_;
  StyleMap styleStarts_;
  std::unique_ptr<PolylineSimplifier> simplifier_;
};

}  // namespace krvcore::vector

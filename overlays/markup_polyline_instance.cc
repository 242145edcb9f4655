/*
 * Turns a polyline markup item into render entities, one per run of vertices drawn in combinable
 * styles. The constructor gives each distinct style a key and records the vertex index where each
 * style starts; both feed a simplifier built once over the whole line. Each UpdateEntities sets
 * the simplifier's thresholds for the current width and zoom and removes the old entities. It then
 * either draws the whole simplified line or, when little of it is in view at a new zoom, clips it
 * to the view's copies and re-indexes the style starts for each piece. A clipped build leaves
 * clipped_ set, so NeedsUpdate asks again.
 */
#include "overlays/markup_polyline_instance.h"

#include <utility>

#include "model/clipper_2d.h"
#include "overlays/markup_behavior.h"
#include "overlays/polyline_entity.h"
#include "vector/gl_antialias_shader.h"

namespace krvcore::vector {

KRVMarkupPolylineInstance::KRVMarkupPolylineInstance(std::shared_ptr<KRVPolyline2D> polyline,
                                                     KRVPolylineDrawStyle::Ptr style,
                                                     GeometryScaleMode scaleMode,
                                                     const std::set<int>& fixedIndices,
                                                     uint64_t itemID,
                                                     std::shared_ptr<KRVMarkupTapItem> tapItem,
                                                     uint32_t priority)
    : KRVMarkupInstance(itemID, std::move(tapItem), priority, scaleMode),
      polyline_(polyline ? std::move(polyline) : std::make_shared<KRVPolyline2D>()),
      style_(std::move(style)) {
  if (style_ && !style_->styleList().empty()) {
    const auto& list = style_->styleList();
    const auto& sizes = style_->sizeList();
    int64_t offset = 0;
    // Each style starts at the sum of the sizes before it: with no null styles, sizes {3, 5, 4}
    // put the starts at 0, 3 and 8. try_emplace keeps the first style given for an index.
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i]) continue;
      const uint32_t key = StyleKeyFor(&styles_, list[i], list[i]->hash());
      styleStarts_.try_emplace(static_cast<int>(offset), key);
      offset += i < sizes.size() ? static_cast<int32_t>(sizes[i]) : 0;
    }
  } else if (style_) {
    styleStarts_[0] = StyleKeyFor(&styles_, style_, style_->hash());
  }
  simplifier_ = std::make_unique<PolylineSimplifier>(polyline_->polylineSpan2D(), fixedIndices,
                                                     styleStarts_);
}

// Probes from the low 32 bits of the hash. A key held by an unequal style moves the probe up by
// one, and a key held by an equal style is reused. Example: hash 7, with key 7 taken by another
// style and key 8 free, gives 8.
uint32_t KRVMarkupPolylineInstance::StyleKeyFor(
    std::map<uint32_t, KRVPolylineDrawStyle::Ptr>* styles, const KRVPolylineDrawStyle::Ptr& style,
    uint64_t hash) {
  auto key = static_cast<uint32_t>(hash);
  for (auto it = styles->find(key); it != styles->end() && !it->second->isEqual(*style);
       it = styles->find(key)) {
    ++key;
  }
  styles->try_emplace(key, style);
  return key;
}

bool KRVMarkupPolylineInstance::NeedsUpdate(bool zoomChanged, bool, const Camera&) {
  // While the last build was clipped, every frame rebuilds; if the zoom is unchanged by then,
  // UpdateEntities draws the whole line and clears the flag.
  return clipped_ || zoomChanged || entities().empty();
}

void KRVMarkupPolylineInstance::UpdateTransform(const Camera& camera) {
  if (polyline_->numberOfVertices() == 0) return;
  UpdateTransformByBounds(camera, polyline_->vertexAtIndex(0), polyline_->bound2D());
}

void KRVMarkupPolylineInstance::UpdateSimplifier(float halfWidthPt, float worldUnitsPerPoint,
                                                 float zoom) {
  const float w = halfWidthPt * worldUnitsPerPoint;
  simplifier_->SetThresholds(KRVx_internal::GetPointSimplificationThreshold(w, zoom),
                             KRVx_internal::GetSpanSimplificationThreshold(w, zoom));
}

void KRVMarkupPolylineInstance::UpdateEntities(float zoom, const Camera& camera,
                                               renderer::EntityRenderer* renderer,
                                               renderer::MapProxySortedRenderBin* bin,
                                               KRVMarkupBehavior* behavior) {
  const MarkupCameraValues c(camera);
  const float rs = c.renderScale;
  const float width = style_ ? static_cast<float>(style_->strokeWidth()) : 0.0f;
  const float aa = GLAntialiasShaderState::AntialiasWidth(width * rs);
  const float h = aa / rs * 0.5f;
  // u is world units per point; h is the half width in points, used for the simplifier thresholds
  // and the view margin.
  const float u = rs * c.worldUnitsPerPixel;
  float e = CalculateFinalExtrusion(h, zoom);
  // Thresholds are set before GetSimplified below, so the simplified line follows this zoom's
  // width.
  UpdateSimplifier(h, u, zoom);
  BehaviorRemoveEntities(behavior, renderer);
  const model::Rectangle2D bounds = polyline_->bound2D();
  setDrawTwice(MustDrawTwice(camera, bounds.width()));
  const SimplifyResult r = simplifier_->GetSimplified();
  const model::Rectangle2D view = GetViewRectangleWithMargin(camera, h);
  auto [clip1, clip2] = GetClipRectangle(view, bounds);
  // With a single copy the second rectangle is emptied, so ShouldClip weighs only the first and no
  // second set of pieces is clipped.
  if (!drawTwice()) clip2 = model::Rectangle2D();
  e *= u;
  // Clipping is tried only when the zoom differs from the last build's and ShouldClip allows it; a
  // rebuild at the same zoom draws the whole line.
  if (zoom == lastZoom_ || !ShouldClip(bounds, clip1, clip2)) {
    CreateEntities(r.polyline, r.spans, e, aa, renderer, bin, behavior);
    clipped_ = false;
  } else {
    std::vector<std::pair<model::Polyline2D, StyleMap>> pieces;
    ClipPolyline(r, clip1, &pieces);
    if (drawTwice()) ClipPolyline(r, clip2, &pieces);
    for (const auto& [piece, map] : pieces) {
      CreateEntities(piece, map, e, aa, renderer, bin, behavior);
    }
    clipped_ = true;
  }
  lastZoom_ = zoom;
}

void KRVMarkupPolylineInstance::ClipPolyline(
    const SimplifyResult& result, const model::Rectangle2D& rectangle,
    std::vector<std::pair<model::Polyline2D, StyleMap>>* pieces) const {
  const model::Clipper2D clipper;
  // Each piece comes with one index per vertex, which is compared below with the style start keys
  // of the simplified line.
  const auto clipped = clipper.ClipPolylineInternal(rectangle, result.polyline, nullptr);
  const StyleMap& starts = result.spans;
  for (size_t p = 0; p < clipped.polylines.size(); ++p) {
    const auto& indices = clipped.indices[p];
    if (indices.empty()) continue;
    StyleMap map;
    // The style in force at the piece's start, then every style start the piece passes.
    auto cursor = starts.upper_bound(indices.front());
    // A piece starting before the first style start takes that first style; with no starts at all
    // it gets key 0. Example: starts {0: A, 10: B} and piece indices {8, 9, 10, 11} give the map
    // {0: A, 2: B}.
    map[0] = cursor == starts.begin() ? (starts.empty() ? 0 : starts.begin()->second)
                                      : std::prev(cursor)->second;
    for (size_t j = 1; j < indices.size(); ++j) {
      bool passed = false;
      while (cursor != starts.end() && cursor->first <= indices[j]) {
        ++cursor;
        passed = true;
      }
      // When several starts fall between two piece vertices, the last one passed holds from vertex
      // j.
      if (passed) map[static_cast<int>(j)] = std::prev(cursor)->second;
    }
    pieces->emplace_back(clipped.polylines[p], std::move(map));
  }
}

void KRVMarkupPolylineInstance::CreateEntities(const model::PolylineSpan2D& polyline,
                                               const StyleMap& map, float extrusion,
                                               float antialiasWidth,
                                               renderer::EntityRenderer* renderer,
                                               renderer::MapProxySortedRenderBin* bin,
                                               KRVMarkupBehavior* behavior) {
  if (polyline.size() < 2 || map.empty()) return;
  // Vertices are placed relative to the whole line's first vertex, which the transforms use,
  // also for a clipped piece that starts elsewhere.
  const model::Point2D origin = polyline_->vertexAtIndex(0);
  // Unknown keys give null, and a stretch whose style is unknown gets no entity.
  const auto styleOf = [this](uint32_t key) -> KRVPolylineDrawStyle::Ptr {
    auto it = styles_.find(key);
    return it != styles_.end() ? it->second : nullptr;
  };
  for (int copy = 0; copy < (drawTwice() ? 2 : 1); ++copy) {
    // Consecutive entries whose styles each combine with the one before form one run. With {0: A,
    // 4: B, 9: C}, where A combines with B but B not with C, one entity covers 0 to 9 in A and B,
    // and another covers 9 to the last vertex in C.
    for (auto it = map.begin(); it != map.end();) {
      std::vector<PolylineRunEntry> run;
      const int start = it->first;
      const bool first = it == map.begin();
      auto style = styleOf(it->second);
      if (!style) {
        ++it;
        continue;
      }
      run.push_back({start, style});
      ++it;
      while (it != map.end()) {
        auto next = styleOf(it->second);
        if (!next || !run.back().style->combinesWith(*next)) break;
        run.push_back({it->first, next});
        ++it;
      }
      const bool last = it == map.end();
      // A run ends either at the next start, which is the vertex it shares with the following run,
      // or at the last vertex.
      const int end = last ? static_cast<int>(polyline.size()) - 1 : it->first;
      // Skips a run with no length, such as a style starting at the last vertex.
      if (end <= start) continue;
      const model::PolylineSpan2D span = polyline.SubSpan(static_cast<size_t>(start),
                                                         static_cast<size_t>(end));
      // The run's last style gives both the draw mode and the priority offset added to the
      // instance's priority.
      const KRVPolylineDrawStyle& lastStyle = *run.back().style;
      auto entity = KRVx_internal::CreatePolylineEntity(behavior, lastStyle.drawMode(), span, run,
                                                        extrusion, antialiasWidth, origin, first,
                                                        last);
      if (entity) {
        AddEntity(entity, priority() + static_cast<uint32_t>(lastStyle.relativeDrawPriority()),
                  renderer, bin, behavior);
      }
    }
  }
}

}  // namespace krvcore::vector

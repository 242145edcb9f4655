#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/entity_state.h"
#include "renderer/render_pass.h"
#include "tiles/line.h"
#include "tiles/tile_coords.h"
#include "vector/gl_feature_group.h"
#include "vector/stipple_texture.h"
#include "vector/stroke_extrusion.h"
#include "vector/stroke_vertex.h"
#include "vector/stroke_vertex_data.h"
#include "vector/vector_map_entity.h"
#include "vector/z_ordering.h"

class KRVGLTileResources;
class KRVModelStyle;
class KRVStyleTable;

namespace krvcore {
namespace vector {

// The lines of one (plane, grade) bin of a tile, extruded once into shared vertex and index
// buffers and drawn stroke slot by stroke slot: one entity and one draw call per slot, each with
// its own style buffers that give every vertex the stroke's colour and half width at both ends
// of each zoom span. The span is chosen per frame and the shaders interpolate within it, so
// zooming through the zooms the tile serves never rebuilds a buffer.
//
// 16-bit indices reach 65,536 vertices, so the lines are spread over as many buffer sets as
// needed, each within that limit and each with its own entities per slot; a line never starts
// in a set it would overflow. A line style draws at most four strokes; further strokes are
// ignored.
class GLStrokeLayer {
 public:
  static constexpr size_t kMaxStrokeSlots = 4;
  static constexpr size_t kMaxVerticesPerBufferSet = 65536;
  static constexpr uint32_t kSublayerBase = 32768;

  using LineRef = std::shared_ptr<const KRVLine>;

  struct StrokeStyleInfo {
    size_t first_vertex = 0;
    size_t end_vertex = 0;
    size_t stroke_count = 0;
    std::array<std::vector<ZoomSpan>, kMaxStrokeSlots> zoom_spans;
  };

  // One vertex and index buffer pair with the style buffers and entities that draw it.
  struct BufferSet {
    size_t vertex_count = 0;
    size_t index_count = 0;
    std::vector<LineRef> lines;
    std::vector<bool> line_dashed;
    base::reffed_ptr<LineVertexBuffer> line_vertices;
    base::reffed_ptr<LineIndexBuffer> line_indices;
    base::reffed_ptr<StippleDistanceBuffer> stipple_distances;
    std::vector<std::vector<base::reffed_ptr<ZoomSpanBuffer>>> style_buffers;
    std::vector<CapShape> cap_shapes;
    std::vector<StrokeStyleInfo> records;
    size_t stroke_count = 0;
    std::vector<base::reffed_ptr<KRVVectorMapEntity>> entities;
  };

  GLStrokeLayer(const KRVTileCoords& tile, int32_t next_multi_zoom,
                const std::vector<LineRef>& lines, ZOrdering ordering,
                const KRVStyleTable& style_table, const std::shared_ptr<KRVGLTileResources>& resources,
                renderer::PassID pass, bool no_tile_stencil);
  GLStrokeLayer(const GLStrokeLayer&) = delete;
  GLStrokeLayer& operator=(const GLStrokeLayer&) = delete;

  void SetTransform(const math::Matrix4f& transform);
  void AddEntitiesToRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);
  void SetEntityState(const base::reffed_ptr<renderer::EntityState>& state);
  void ClearEntityState(int32_t slot);
  void SetTrafficScale(float scale);

  // Widths in eighths of a point, shifted, clamped to 32,767; the low half negative when dashed.
  static uint32_t PackStyles(uint16_t start_width, uint16_t end_width, size_t shift, bool dashed);
  static float GetLineExtrusionDistanceWorldUnits(float width_dp, int32_t tile_size);
  static float LineCenterlineLength(const KRVLine& line, const model::Point2D& origin);
  // The four stroke slots of a line over the spans of the zoom list.
  static void CollectStyleInformationForStroke(const model::StyleID& styling_id,
                                               const KRVStyleTable& style_table,
                                               const std::vector<int32_t>& zooms, size_t spans,
                                               bool multi_zoom, const KRVStippleTexture* stipple,
                                               size_t* largest_stroke_count,
                                               StrokeStyleInfo* info,
                                               std::shared_ptr<KRVModelStyle>* style_at_tile_zoom);

  // Every entity of every buffer set, set by set, slot by slot.
  std::vector<base::reffed_ptr<KRVVectorMapEntity>> entities() const;
  const std::vector<BufferSet>& buffer_sets() const { return sets_; }
  bool dashed() const { return dashed_; }
  const ZOrdering& ordering() const { return ordering_; }
  const base::reffed_ptr<KRVStippleTexture>& stipple_texture() const { return stipple_texture_; }

 private:
  void Initialize(const KRVTileCoords& tile, int32_t next_multi_zoom,
                  const std::vector<LineRef>& lines, const KRVStyleTable& style_table,
                  const std::shared_ptr<KRVGLTileResources>& resources, bool no_tile_stencil);
  void DimensionAndAllocateLineVBOs(const std::vector<LineRef>& lines);
  void EstablishDashState(const std::vector<int32_t>& zooms, const KRVStyleTable& style_table);
  void AddStyleVBOs(BufferSet* set, size_t stroke_count, size_t spans, size_t current_vertices);
  void AddStrokesStyleInfoToVBOS(BufferSet* set, size_t spans);
  void MakeEntities(BufferSet* set, const KRVTileCoords& tile,
                    const std::shared_ptr<KRVGLTileResources>& resources, bool no_tile_stencil,
                    size_t spans);

  ZOrdering ordering_;
  int32_t tile_zoom_;
  renderer::PassID pass_;
  size_t width_shift_ = 1;
  base::reffed_ptr<KRVStippleTexturePool> stipple_pool_;
  base::reffed_ptr<KRVStippleTexture> stipple_texture_;
  bool dashed_ = false;
  std::array<bool, kMaxStrokeSlots> slot_dashed_{};
  std::vector<BufferSet> sets_;
};

// The tile's drawing group for lines: every stroke layer of the tile, bin by bin.
class GLStrokeLayerGroup : public GLFeatureGroup {
 public:
  GLStrokeLayerGroup(std::shared_ptr<KRVGLTileResources> resources,
                     std::vector<std::unique_ptr<GLStrokeLayer>> layers);

  // One layer per (plane, grade) bin of the lines in [first, last); one group even when there
  // are none.
  template <typename Iterator>
  static void CreateGroups(Iterator first, Iterator last, const KRVTileCoords& tile,
                           int32_t next_multi_zoom, const KRVStyleTable& style_table,
                           const std::shared_ptr<KRVGLTileResources>& resources,
                           renderer::PassID pass, bool no_tile_stencil,
                           std::vector<base::reffed_ptr<GLFeatureGroup>>* out);

  void SetTransform(const math::Matrix4f& transform, const base::reffed_ptr<Camera>& camera) override;
  void AddEntitiesToRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
                             bool animate) override;
  void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                  renderer::Behavior* behavior) override;
  void SetEntityState(const base::reffed_ptr<renderer::EntityState>& state) override;
  void ClearEntityState(int32_t slot) override;
  // Stroke layers do not fade.
  void SetFadeState(FadeState /*state*/) override {}
  void SetTrafficScale(float scale);

  const std::vector<std::unique_ptr<GLStrokeLayer>>& layers() const { return layers_; }

 protected:
  ~GLStrokeLayerGroup() override = default;

 private:
  float traffic_scale_ = 1.0f;
  std::vector<std::unique_ptr<GLStrokeLayer>> layers_;
};

template <typename Iterator>
void GLStrokeLayerGroup::CreateGroups(Iterator first, Iterator last, const KRVTileCoords& tile,
                                      int32_t next_multi_zoom, const KRVStyleTable& style_table,
                                      const std::shared_ptr<KRVGLTileResources>& resources,
                                      renderer::PassID pass, bool no_tile_stencil,
                                      std::vector<base::reffed_ptr<GLFeatureGroup>>* out) {
  const auto map = util::ZGradeBinGenerator<KRVLine>()(first, last, style_table, tile);
  std::vector<std::unique_ptr<GLStrokeLayer>> layers;
  for (const auto& [key, range] : map.bins) {
    const std::vector<std::shared_ptr<const KRVLine>> lines(range.first, range.second);
    layers.push_back(std::make_unique<GLStrokeLayer>(
        tile, next_multi_zoom, lines, ZOrdering{tile.zoom(), key.plane, key.grade, 0, 0},
        style_table, resources, pass, no_tile_stencil));
  }
  out->push_back(base::MakeReffed<GLStrokeLayerGroup>(resources, std::move(layers)));
}

}  // namespace vector
}  // namespace krvcore

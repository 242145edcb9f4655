/*
 * Builds the GPU data that draws road-like strokes for a tile's lines, with up to
 * `kMaxStrokeSlots` stacked strokes per line, each with its own colour, width and dash pattern
 * interpolated across the zooms from the tile zoom to `next_multi_zoom`. `Initialize` runs the
 * steps in this order. It splits the lines into buffer sets that fit the vertex limit and maps
 * their buffers, then decides which slots and lines are dashed and fetches one stipple texture for
 * all patterns. For each line it computes per-span style records and extrudes the geometry. It
 * then writes the records into one style buffer per slot and span, unmaps the buffers and makes
 * one entity per slot. `GLStrokeLayerGroup` forwards transforms, renderer membership, states and
 * the traffic scale to each of its layers.
 */
#include "vector/gl_stroke_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/model_constants.h"
#include "platform/gl/gles.h"
#include "renderer/vector_map_passes.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "vector/stroke_shader.h"
#include "vector/tile_vertex_util.h"
#include "vector/vector_map_resources.h"

namespace krvcore {
namespace vector {

namespace {

size_t LineVertexCapacity(const KRVLine& line) {
  size_t count = 0;
  for (const auto& polyline : line.lines()) {
    // Null polylines are skipped here, as in every other loop over `lines()`.
    if (polyline) count += StrokeVertexCapacity(polyline->vertices().size());
  }
  return count;
}

size_t LineIndexCapacity(const KRVLine& line) {
  size_t count = 0;
  for (const auto& polyline : line.lines()) {
    if (polyline) count += StrokeIndexCapacity(polyline->vertices().size());
  }
  return count;
}

size_t StrokeCount(const std::shared_ptr<KRVModelStyle>& style) {
  // Strokes beyond the slot limit are ignored everywhere the count is taken; a missing style
  // counts as zero strokes.
  return style ? std::min(style->strokes().size(), GLStrokeLayer::kMaxStrokeSlots) : 0;
}

}  // namespace

GLStrokeLayer::GLStrokeLayer(const KRVTileCoords& tile, int32_t next_multi_zoom,
                             const std::vector<LineRef>& lines, ZOrdering ordering,
                             const KRVStyleTable& style_table,
                             const std::shared_ptr<KRVGLTileResources>& resources,
                             renderer::PassID pass, bool no_tile_stencil)
    : ordering_(ordering), tile_zoom_(tile.zoom()), pass_(pass) {
  if (resources && resources->resources()) {
    // Without a stipple pool no stipple texture is ever made, and dashed strokes then have no
    // texture state.
    stipple_pool_ = resources->resources()->stippleTexturePool();
  }
  // Everything is built eagerly, so a finished layer only holds entities and buffers.
  Initialize(tile, next_multi_zoom, lines, style_table, resources, no_tile_stencil);
}

uint32_t GLStrokeLayer::PackStyles(uint16_t start_width, uint16_t end_width, size_t shift,
                                   bool dashed) {
  uint32_t a = static_cast<uint32_t>(start_width) >> shift;
  uint32_t b = static_cast<uint32_t>(end_width) >> shift;
  // This clamp can fire only when `shift` is 0; with a shift of 1 a 16-bit width is at most 32767.
  if ((a & 0x8000) != 0) a = 32767;
  if ((b & 0x8000) != 0) b = 32767;
  // A dashed start width is stored as its 16-bit negation, so its sign marks the dash. For
  // example, start 100, end 200, shift 1 and dashed gives a = 50, a low half of 0xFFCE (−50 as
  // `int16`), b = 100, and the result 0x0064FFCE. A start width of 0 encodes the same either way.
  const uint32_t low = dashed ? (0x10000 - a) & 0xFFFF : a;
  return low | (b << 16);
}

float GLStrokeLayer::GetLineExtrusionDistanceWorldUnits(float width_dp, int32_t tile_size) {
  // Half the width, scaled from points to world units at 256 points per tile. For example, 4 dp on
  // a tile of 65536 units gives 4 × 256 × 0.5 = 512.
  return width_dp * static_cast<float>(tile_size) / 256.0f * 0.5f;
}

float GLStrokeLayer::LineCenterlineLength(const KRVLine& line, const model::Point2D& origin) {
  double length = 0;
  for (const auto& polyline : line.lines()) {
    if (!polyline) continue;
    const auto& points = polyline->vertices();
    for (size_t i = 1; i < points.size(); ++i) {
      auto local = [&origin](const model::Point2D& p) {
        // The subtraction is done in unsigned 32-bit and read back as signed, so a point just west
        // of the origin gives a small negative value: 5 − 10 wraps and reads as −5.
        return std::pair<double, double>{
            static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(origin.x)),
            static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(origin.y))};
      };
      const auto [x0, y0] = local(points[i - 1]);
      const auto [x1, y1] = local(points[i]);
      // Each segment adds its Euclidean length, in world units relative to the tile corner.
      length += std::hypot(x1 - x0, y1 - y0);
    }
  }
  return static_cast<float>(length);
}

void GLStrokeLayer::CollectStyleInformationForStroke(
    const model::StyleID& styling_id, const KRVStyleTable& style_table,
    const std::vector<int32_t>& zooms, size_t spans, bool multi_zoom,
    const KRVStippleTexture* stipple, size_t* largest_stroke_count, StrokeStyleInfo* info,
    std::shared_ptr<KRVModelStyle>* style_at_tile_zoom) {
  // Every slot is reset, so slots this line does not use hold default spans.
  for (auto& slot : info->zoom_spans) slot.assign(spans, ZoomSpan{});
  std::shared_ptr<KRVModelStyle> a = style_table.styleForStylingID(styling_id, zooms[0], false);
  *style_at_tile_zoom = a;
  for (size_t s = 0; s < spans; ++s) {
    // Span s runs from zooms[s] to zooms[s + 1]. With a single zoom, span 0 compares the tile zoom
    // with itself. For example, zooms {12, 13, 14} give spans 12→13 and 13→14.
    const size_t next = s == 0 ? (multi_zoom ? 1 : 0) : s + 1;
    std::shared_ptr<KRVModelStyle> b =
        style_table.styleForStylingID(styling_id, zooms[std::min(next, zooms.size() - 1)], false);
    const size_t na = StrokeCount(a);
    const size_t nb = StrokeCount(b);
    *largest_stroke_count = std::max({*largest_stroke_count, na, nb});
    for (size_t k = 0; k < std::max(na, nb); ++k) {
      const model::Stroke* start = k < na ? &a->strokes()[k] : nullptr;
      const model::Stroke* end = k < nb ? &b->strokes()[k] : nullptr;
      // A stroke missing at one end of the span keeps the other end's colour at width 0.
      const uint32_t start_color = start ? start->color_ : end->color_;
      const uint32_t end_color = end ? end->color_ : start->color_;
      const uint16_t start_width = start ? start->width_eighths_ : 0;
      const uint16_t end_width = end ? end->width_eighths_ : 0;
      // Dashes come from the start stroke when it exists, so a pattern change within a span takes
      // effect only at the next span.
      const std::vector<int16_t>& dashes = start ? start->dashes_ : end->dashes_;
      ZoomSpan& record = info->zoom_spans[k][s];
      RGBABytesFromARGB(start_color, record.start_color);
      RGBABytesFromARGB(end_color, record.end_color);
      bool dashed = false;
      record.stipple_row = 0;
      // The stipple texture sets the row of this pattern and whether it is dashed; without a
      // texture every stroke uses row 0 undashed.
      if (stipple != nullptr) stipple->RowInfoForPattern(dashes, &record.stipple_row, &dashed);
      // Widths are halved before packing.
      const uint32_t packed = PackStyles(start_width, end_width, 1, dashed);
      record.packed_widths[0] = static_cast<int16_t>(static_cast<uint16_t>(packed & 0xFFFF));
      record.packed_widths[1] = static_cast<int16_t>(static_cast<uint16_t>(packed >> 16));
    }
    a = b;
  }
}

void GLStrokeLayer::DimensionAndAllocateLineVBOs(const std::vector<LineRef>& lines) {
  // A line goes into the current set unless it would take it past the 16-bit limit.
  sets_.emplace_back();
  for (const LineRef& line : lines) {
    const size_t vertices = LineVertexCapacity(*line);
    BufferSet* set = &sets_.back();
    // A set is closed only when it already holds a line, so a line that alone exceeds the limit
    // still gets a set of its own.
    if (!set->lines.empty() && set->vertex_count + vertices > kMaxVerticesPerBufferSet) {
      sets_.emplace_back();
      set = &sets_.back();
    }
    set->lines.push_back(line);
    set->vertex_count += vertices;
    set->index_count += LineIndexCapacity(*line);
  }
  for (BufferSet& set : sets_) {
    // A single line beyond the limit keeps what fits; the emitters drop the rest.
    set.vertex_count = std::min(set.vertex_count, kMaxVerticesPerBufferSet);
    set.line_vertices = MakeLineVertexBuffer(set.vertex_count);
    set.line_indices =
        base::MakeReffed<LineIndexBuffer>(set.index_count, GL_STATIC_DRAW, "Line IBO");
    // Buffers are created empty and mapped, ready for the extruder to append to them.
    set.line_indices->set_element_count(0);
    set.line_vertices->BindAndMapVertices();
    set.line_indices->BindAndMapIndices();
    // One cap shape per vertex, filled by the extruder and read when writing the style buffers.
    set.cap_shapes.reserve(set.vertex_count);
  }
}

void GLStrokeLayer::EstablishDashState(const std::vector<int32_t>& zooms,
                                       const KRVStyleTable& style_table) {
  KRVStippleGroupKey patterns;
  for (BufferSet& set : sets_) {
    for (const LineRef& line : set.lines) {
      bool line_dashed = false;
      for (int32_t zoom : zooms) {
        auto style = style_table.styleForStylingID(line->stylingID(), zoom, false);
        for (size_t k = 0; k < StrokeCount(style); ++k) {
          const auto& dashes = style->strokes()[k].dashes_;
          if (dashes.empty()) continue;
          // A slot counts as dashed if any line at any covered zoom dashes it; this picks the
          // vertex layout of that slot's entity.
          slot_dashed_[k] = true;
          patterns.Insert(dashes);
          line_dashed = true;
        }
      }
      // Stored in the same order as `set.lines`, so index i in `Initialize` finds this line's
      // flag.
      set.line_dashed.push_back(line_dashed);
      dashed_ = dashed_ || line_dashed;
    }
  }
  if (dashed_) {
    for (BufferSet& set : sets_) {
      // Once any line is dashed, every set gets a stipple distance buffer, even sets whose lines
      // are all solid.
      set.stipple_distances = KRVStippleTexture::MakeStippleVBO(set.vertex_count);
    }
  }
  // One texture holds the union of every pattern found across the layer's lines and zooms.
  if (stipple_pool_) stipple_texture_ = stipple_pool_->StippleTextureForPatterns(patterns);
}

void GLStrokeLayer::AddStyleVBOs(BufferSet* set, size_t stroke_count, size_t spans,
                                 size_t /*current_vertices*/) {
  // New buffers start zeroed: earlier lines get a transparent, zero-width stroke in a new slot.
  while (set->style_buffers.size() < stroke_count) set->style_buffers.emplace_back();
  for (auto& slot : set->style_buffers) {
    while (slot.size() < spans) slot.push_back(MakeZoomSpanBuffer(set->vertex_count));
  }
}

void GLStrokeLayer::AddStrokesStyleInfoToVBOS(BufferSet* set, size_t spans) {
  for (const StrokeStyleInfo& record : set->records) {
    // `record.stroke_count` is the set's slot count when the line was added, so a line fills every
    // slot that existed then, including slots its own style lacks.
    for (size_t k = 0; k < record.stroke_count && k < set->style_buffers.size(); ++k) {
      for (size_t s = 0; s < spans; ++s) {
        ZoomSpanBuffer& buffer = *set->style_buffers[k][s];
        if (buffer.mapped_pointer() == nullptr) buffer.BindAndMapVertices();
        auto* out = static_cast<ZoomSpan*>(buffer.mapped_pointer());
        if (out == nullptr) continue;
        // The write is clamped to the buffer, matching the clamp on the set's vertex count.
        const size_t end = std::min(record.end_vertex, buffer.capacity());
        for (size_t v = record.first_vertex; v < end; ++v) {
          out[v] = record.zoom_spans[k][s];
          // Rounded caps are drawn by the road texture over the duplicated end pairs; the cap
          // quad itself stays transparent in the first slot.
          if (k == 0 && v < set->cap_shapes.size() && set->cap_shapes[v] == kCapShapeRound) {
            const uint8_t transparent[4] = {255, 0, 0, 0};
            std::memcpy(out[v].start_color, transparent, 4);
            std::memcpy(out[v].end_color, transparent, 4);
          }
        }
        // Records come in vertex order, so the last record written sets the buffer's final count.
        buffer.set_element_count(std::min(buffer.capacity(), record.end_vertex));
      }
    }
  }
  for (auto& slot : set->style_buffers) {
    for (auto& buffer : slot) {
      // Every mapped buffer is unmapped, including buffers that received no record.
      if (buffer->mapped_pointer() != nullptr) buffer->BindAndUnmapBuffer();
    }
  }
}

void GLStrokeLayer::Initialize(const KRVTileCoords& tile, int32_t next_multi_zoom,
                               const std::vector<LineRef>& lines,
                               const KRVStyleTable& style_table,
                               const std::shared_ptr<KRVGLTileResources>& resources,
                               bool no_tile_stencil) {
  const model::Point2D origin = tile.southwestCorner();
  // The world width halved once per zoom level gives one tile's side in world units.
  const int32_t tile_size = KRVx_kModel_WorldWidth >> tile_zoom_;
  DimensionAndAllocateLineVBOs(lines);

  const int32_t max_zoom = std::max(next_multi_zoom, tile_zoom_);
  std::vector<int32_t> zooms;
  for (int32_t z = tile_zoom_; z <= max_zoom; ++z) zooms.push_back(z);
  // Two zooms apart gives 2 spans; equal zooms give 1 span.
  const size_t spans = max_zoom == tile_zoom_ ? 1 : static_cast<size_t>(max_zoom - tile_zoom_);
  const bool multi_zoom = max_zoom != tile_zoom_;

  // Must run after the sets exist, which it needs for the stipple buffers, and before any style
  // record, which needs the stipple texture.
  EstablishDashState(zooms, style_table);

  // World units per point, in floating point: a whole-number division is 0 from zoom 23 on.
  const float world_per_dp = static_cast<float>(tile_size) / 256.0f;
  const float texture_width_dp = KRVStippleTexture::TextureWidthDP();
  for (BufferSet& set : sets_) {
    for (size_t i = 0; i < set.lines.size(); ++i) {
      const KRVLine& line = *set.lines[i];
      StrokeStyleInfo record;
      size_t largest = 0;
      std::shared_ptr<KRVModelStyle> style;
      CollectStyleInformationForStroke(line.stylingID(), style_table, zooms, spans, multi_zoom,
                                       stipple_texture_.get(), &largest, &record, &style);
      // A line without strokes at the tile zoom has nothing to draw.
      if (!style || style->strokes().empty()) {
        // An empty record keeps `records` aligned with `lines` and writes nothing, since its
        // stroke count is 0.
        set.records.push_back(StrokeStyleInfo{});
        continue;
      }
      const auto& strokes = style->strokes();
      // The first stroke that is neither zero width nor zero colour sets the geometry width, caps
      // and offset for every slot of the line.
      auto reference_it = std::find_if(strokes.begin(), strokes.end(), [](const auto& stroke) {
        return stroke.width_eighths_ != 0 || stroke.color_ != 0;
      });
      const model::Stroke& reference = reference_it != strokes.end() ? *reference_it : strokes[0];
      const float half_width = GetLineExtrusionDistanceWorldUnits(reference.width_, tile_size);
      // Lines less than one world unit wide are not extruded at all.
      if (half_width < 1.0f) {
        set.records.push_back(StrokeStyleInfo{});
        continue;
      }
      set.stroke_count = std::max(set.stroke_count, largest);
      // The line's vertices start at the buffer's current end, so records cover consecutive,
      // non-overlapping ranges.
      record.first_vertex = set.line_vertices->element_count();
      // Grows the set's slots before this line's records are written, so earlier lines keep zeroed
      // data in new slots.
      AddStyleVBOs(&set, set.stroke_count, spans, record.first_vertex);
      const auto start_cap = static_cast<CapShape>(
          line.startCap() != 0 ? line.startCap() : (reference.end_caps_ & 1));
      const auto end_cap = static_cast<CapShape>(
          line.endCap() != 0 ? line.endCap() : ((reference.end_caps_ >> 1) & 1));
      const float length = LineCenterlineLength(line, origin);
      const float offset =
          static_cast<float>(reference.orthogonal_offset_eighths_) * 0.125f * world_per_dp;
      const float stipple_at_length =
          world_per_dp > 0 && texture_width_dp > 0 ? length / world_per_dp / texture_width_dp : 0;
      for (const auto& polyline : line.lines()) {
        if (!polyline) continue;
        const auto& points = polyline->vertices();
        StrokeExtrusion in;
        in.begin = points.data();
        in.end = points.data() + points.size();
        in.half_width = half_width;
        in.origin = origin;
        in.scale = static_cast<float>(tile_size);
        in.line_vertices = set.line_vertices;
        in.line_indices = set.line_indices;
        in.start_cap = start_cap;
        in.end_cap = end_cap;
        in.stipple_distances = set.stipple_distances;
        in.dashed = set.line_dashed[i];
        in.length = length;
        in.stipple_at_length = stipple_at_length;
        in.cap_shapes = &set.cap_shapes;
        in.offset = offset;
        // Each polyline of the line is appended with the same width, caps and total length.
        ExtrudeStroke(in);
      }
      record.end_vertex = set.line_vertices->element_count();
      record.stroke_count = set.stroke_count;
      set.records.push_back(std::move(record));
    }
    // Style buffers are written only after all lines of the set, since the slot count can still
    // grow until the last line.
    AddStrokesStyleInfoToVBOS(&set, spans);
    set.line_vertices->BindAndUnmapBuffer();
    set.line_indices->BindAndUnmapBuffer();
    // The vertices and their styles are written once; the indices stay readable for the
    // layer's own checks of what it emitted.
    set.line_vertices->ReleaseContents();
    for (auto& slot : set.style_buffers) {
      for (auto& buffer : slot) buffer->ReleaseContents();
    }
    // Entities are made after unmapping, so they see finished buffers.
    MakeEntities(&set, tile, resources, no_tile_stencil, spans);
  }
}

void GLStrokeLayer::MakeEntities(BufferSet* set, const KRVTileCoords& tile,
                                 const std::shared_ptr<KRVGLTileResources>& resources,
                                 bool no_tile_stencil, size_t spans) {
  // A set that emitted no indices gets no entities.
  if (set->line_indices->element_count() == 0) return;
  base::reffed_ptr<renderer::EntityState> stipple_state;
  if (dashed_ && stipple_texture_) {
    stipple_state = base::MakeReffed<LineStippleTextureState>(stipple_texture_->texture_unit(),
                                                              stipple_texture_->texture());
  }
  std::shared_ptr<KRVVectorMapSharedResources> shared =
      resources ? resources->sharedResources() : nullptr;
  base::reffed_ptr<renderer::EntityState> stencil;
  base::reffed_ptr<renderer::EntityState> blend;
  base::reffed_ptr<renderer::EntityState> road;
  if (shared) {
    // Tiles built with `no_tile_stencil` draw without the tile stencil test.
    if (!no_tile_stencil) stencil = shared->checkTileStencilForTileCoords(tile);
    blend = shared->basicBlend();
    road = shared->roadTextureState();
  }
  // Every slot has one buffer per span, so one shader state serves the whole set.
  base::reffed_ptr<renderer::EntityState> shader =
      dashed_ ? base::reffed_ptr<renderer::EntityState>(base::MakeReffed<KRVDashedStrokeShaderState>(
                    tile_zoom_, static_cast<uint32_t>(spans), 0.0f))
              : base::reffed_ptr<renderer::EntityState>(base::MakeReffed<KRVStrokeShaderState>(
                    tile_zoom_, static_cast<uint32_t>(spans), 0.0f));
  // One entity per slot, each reading that slot's span buffers from the shared vertex and index
  // buffers.
  for (size_t k = 0; k < set->stroke_count; ++k) {
    auto data = base::MakeReffed<StrokeVertexData>(
        set->line_vertices, set->line_indices, &set->style_buffers[k], slot_dashed_[k],
        set->stipple_distances, tile_zoom_);
    ZOrdering ordering = ordering_;
    // Slots sort in order above the base sublayer, so slot 0 draws under slot 1.
    ordering.sublayer = kSublayerBase + static_cast<uint32_t>(k);
    auto entity = base::MakeReffed<KRVVectorMapEntity>(ordering);
    entity->SetVertexData(data, pass_);
    if (stencil) entity->SetState(stencil, pass_);
    if (blend) entity->SetState(blend, pass_);
    entity->SetState(shader, pass_);
    if (road) entity->SetState(road, pass_);
    if (stipple_state) entity->SetState(stipple_state, pass_);
    set->entities.push_back(std::move(entity));
  }
}

std::vector<base::reffed_ptr<KRVVectorMapEntity>> GLStrokeLayer::entities() const {
  std::vector<base::reffed_ptr<KRVVectorMapEntity>> all;
  // Builds a new vector on each call. The loops below that walk it therefore copy every entity
  // reference once per call.
  for (const BufferSet& set : sets_) all.insert(all.end(), set.entities.begin(), set.entities.end());
  return all;
}

void GLStrokeLayer::SetTransform(const math::Matrix4f& transform) {
  for (auto& entity : entities()) entity->SetTransform(transform);
}

void GLStrokeLayer::AddEntitiesToRenderer(renderer::EntityRenderer* renderer,
                                          renderer::Behavior* behavior) {
  for (auto& entity : entities()) {
    renderer->BehaviorAddEntity(behavior, base::reffed_ptr<renderer::BaseEntity>(entity));
  }
}

void GLStrokeLayer::RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                               renderer::Behavior* behavior) {
  for (auto& entity : entities()) {
    renderer->BehaviorRemoveEntity(behavior, base::reffed_ptr<renderer::BaseEntity>(entity));
  }
}

void GLStrokeLayer::SetEntityState(const base::reffed_ptr<renderer::EntityState>& state) {
  for (auto& entity : entities()) entity->SetState(state, pass_);
}

void GLStrokeLayer::ClearEntityState(int32_t slot) {
  for (auto& entity : entities()) entity->ClearState(slot, pass_);
}

// Stroke layers make only stroke shader states, so the shader slot's state is one of them.
void GLStrokeLayer::SetTrafficScale(float scale) {
  for (auto& entity : entities()) {
    auto state =
        entity->State(renderer::kEntityStateShader, renderer::KRVVectorMap::kPassIDTraffic);
    // Only entities that have a shader state on the traffic pass change; the others are left as
    // they are.
    if (state) static_cast<KRVStrokeShaderState*>(state.get())->set_extra_pixel_size_factor(scale);
  }
}

GLStrokeLayerGroup::GLStrokeLayerGroup(std::shared_ptr<KRVGLTileResources> resources,
                                       std::vector<std::unique_ptr<GLStrokeLayer>> layers)
    : GLFeatureGroup(std::move(resources)), layers_(std::move(layers)) {}

void GLStrokeLayerGroup::SetTransform(const math::Matrix4f& transform,
                                      const base::reffed_ptr<Camera>& /*camera*/) {
  for (auto& layer : layers_) layer->SetTransform(transform);
}

void GLStrokeLayerGroup::AddEntitiesToRenderer(renderer::EntityRenderer* renderer,
                                               renderer::Behavior* behavior, bool /*animate*/) {
  for (auto& layer : layers_) layer->AddEntitiesToRenderer(renderer, behavior);
}

void GLStrokeLayerGroup::RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                                    renderer::Behavior* behavior) {
  for (auto& layer : layers_) layer->RemoveEntitiesFromRenderer(renderer, behavior);
}

void GLStrokeLayerGroup::SetEntityState(const base::reffed_ptr<renderer::EntityState>& state) {
  for (auto& layer : layers_) layer->SetEntityState(state);
}

void GLStrokeLayerGroup::ClearEntityState(int32_t slot) {
  for (auto& layer : layers_) layer->ClearEntityState(slot);
}

void GLStrokeLayerGroup::SetTrafficScale(float scale) {
  // An unchanged scale is not pushed to the layers again.
  if (scale == traffic_scale_) return;
  traffic_scale_ = scale;
  for (auto& layer : layers_) layer->SetTrafficScale(scale);
}

}  // namespace vector
}  // namespace krvcore

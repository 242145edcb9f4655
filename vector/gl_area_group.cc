/*
 * Builds the GL entities that draw a tile's areas as filled triangles and thin outlines.
 * Initialize resolves each area's style and counts what its fill and outline need. It drops areas
 * that cannot fit one subset or whose indices leave their own points, then cuts the rest into
 * subsets whose four counts each stay within kMaxSubsetCount. For each subset it maps the buffers,
 * appends every area with its indices offset by the vertices already written, unmaps the buffers
 * and wraps each non-empty pair in an entity. AddEntitiesToRenderer attaches shader and blend
 * states the first time, and SetFadeState swaps them later.
 */
#include "vector/gl_area_group.h"

#include <algorithm>
#include <cstring>

#include "base/internal_report.h"
#include "model/model_constants.h"
#include "platform/gl/gles.h"
#include "renderer/vertex_buffer.h"
#include "renderer/vertex_buffer_array.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "vector/sixteen_bit_meshes.h"
#include "vector/tile_vertex_util.h"
#include "vector/vector_map_resources.h"

namespace krvcore {
namespace vector {

namespace {

using AreaVertexBuffer = renderer::SafeVBOWithAttributes<Vertex>;
using AreaIndexBuffer = renderer::VertexArrayObject::IndexBuffer;

// Matches Vertex as AddArea writes it: a position of two floats, then four colour bytes.
const renderer::VertexAttribute kAreaAttributes[] = {renderer::VBOWithAttributes::FloatPosition2D,
                                                     renderer::VBOWithAttributes::Color8ARGB};

// Outlines are drawn here only when every stroke of the style is a solid line of at most one
// pixel; wider or dashed outlines belong to the stroke layers.
bool ShouldDrawStrokeInternally(const KRVArea& area, const KRVModelStyle* style) {
  if (style == nullptr || style->strokes().empty() || !area.hasStrokes()) return false;
  return std::all_of(style->strokes().begin(), style->strokes().end(),
                     [](const model::Stroke& stroke) {
                       // A single stroke that is wider than 1 or dashed leaves the whole outline
                       // to other layers.
                       return stroke.width_ <= 1.0f && stroke.dashes_.empty();
                     });
}

bool ShouldFill(const KRVModelStyle* style) { return style != nullptr && style->hasFillColors(); }

struct AreaCounts {
  size_t fill_vertices = 0;
  size_t fill_indices = 0;
  size_t stroke_vertices = 0;
  size_t stroke_indices = 0;

  AreaCounts operator+(const AreaCounts& o) const {
    return {fill_vertices + o.fill_vertices, fill_indices + o.fill_indices,
            stroke_vertices + o.stroke_vertices, stroke_indices + o.stroke_indices};
  }
  // Each count is compared on its own, because fill and outline use separate buffers and separate
  // index spaces.
  bool FitsOneSubset() const {
    return std::max({fill_vertices, fill_indices, stroke_vertices, stroke_indices}) <=
           GLAreaGroup::kMaxSubsetCount;
  }
};

// The outline reuses the triangle list's points but indexes them with the edge indices, so its
// vertex count equals the fill's while its index count can differ. A part that is not drawn counts
// zero.
AreaCounts CountArea(const KRVArea& area, const KRVModelStyle* style) {
  AreaCounts counts;
  const auto& list = area.indexedTriangleList();
  if (ShouldFill(style)) {
    counts.fill_vertices = list.vertices().size();
    counts.fill_indices = list.indices().size();
  }
  if (ShouldDrawStrokeInternally(area, style)) {
    counts.stroke_vertices = list.vertices().size();
    counts.stroke_indices = area.edgesIndices().size();
  }
  return counts;
}

// The tile's indices must name points of the area: anything else would read past the area's
// vertices into its neighbours' or past the buffer.
bool IndicesAreSound(const KRVArea& area, const KRVModelStyle* style) {
  // Checks only the parts CountArea counted; fill indices are int and may be negative, while edge
  // indices are unsigned.
  const size_t points = area.indexedTriangleList().vertices().size();
  if (ShouldFill(style)) {
    for (int index : area.indexedTriangleList().indices()) {
      if (index < 0 || static_cast<size_t>(index) >= points) return false;
    }
  }
  if (ShouldDrawStrokeInternally(area, style)) {
    for (uint16_t index : area.edgesIndices()) {
      if (index >= points) return false;
    }
  }
  return true;
}

struct AreaSubset {
  std::vector<std::pair<std::shared_ptr<const KRVArea>, std::shared_ptr<KRVModelStyle>>> areas;
  AreaCounts counts;
};

struct SubsetBuffers {
  base::reffed_ptr<AreaVertexBuffer> fill_vertices;
  base::reffed_ptr<AreaIndexBuffer> fill_indices;
  base::reffed_ptr<AreaVertexBuffer> stroke_vertices;
  base::reffed_ptr<AreaIndexBuffer> stroke_indices;
};

// Appends the area to the mapped buffers that exist; answers whether its fill and its outline
// are opaque (false for what it does not add).
std::pair<bool, bool> AddArea(const KRVTileCoords& coords, const KRVArea& area,
                              const KRVModelStyle* style, const SubsetBuffers& buffers) {
  // A part is added only if its style draws it and its subset has buffers, and a subset has
  // buffers only when its summed index count is nonzero.
  const bool fill = ShouldFill(style) && buffers.fill_indices != nullptr;
  const bool stroke = ShouldDrawStrokeInternally(area, style) && buffers.stroke_indices != nullptr;
  if (!fill && !stroke) return {false, false};

  Vertex fill_vertex;
  Vertex stroke_vertex;
  // Only the first fill colour and the first stroke colour are used, the same for every vertex of
  // the part.
  if (fill) RGBABytesFromARGB(style->fillColors().front(), fill_vertex.color);
  if (stroke) RGBABytesFromARGB(style->strokes().front().color_, stroke_vertex.color);

  // The bases are read before this area's vertices go in, so a local index i becomes base + i:
  // with 40 fill vertices already written, index 2 is stored as 42.
  const size_t fill_base = fill ? buffers.fill_vertices->element_count() : 0;
  const size_t stroke_base = stroke ? buffers.stroke_vertices->element_count() : 0;
  const model::Point2D origin = coords.southwestCorner();
  // The tile's span is the world width shifted right by the zoom, halving with each zoom level;
  // positions are taken relative to the southwest corner.
  const auto tile_width = static_cast<float>(KRVx_kModel_WorldWidth >> coords.zoom());

  // Appends never pass a buffer's capacity.
  auto append = [](auto* buffer, const auto& value) {
    using Element = std::decay_t<decltype(value)>;
    const size_t count = buffer->element_count();
    // A full or unmapped buffer drops the value silently.
    if (count >= buffer->capacity() || buffer->mapped_pointer() == nullptr) return;
    static_cast<Element*>(buffer->mapped_pointer())[count] = value;
    buffer->set_element_count(count + 1);
  };

  const auto& list = area.indexedTriangleList();
  // Both buffers get one vertex per point in the same order, so the area's own indices hold in
  // either one.
  for (const model::Point2D& point : list.vertices()) {
    const float x = TileUnitsFromWorld(point.x, origin.x, tile_width);
    const float y = TileUnitsFromWorld(point.y, origin.y, tile_width);
    if (fill) {
      fill_vertex.x = x;
      fill_vertex.y = y;
      append(buffers.fill_vertices.get(), fill_vertex);
    }
    if (stroke) {
      stroke_vertex.x = x;
      stroke_vertex.y = y;
      append(buffers.stroke_vertices.get(), stroke_vertex);
    }
  }
  if (fill) {
    for (int index : list.indices()) {
      append(buffers.fill_indices.get(), static_cast<uint16_t>(fill_base + index));
    }
  }
  if (stroke) {
    for (uint16_t index : area.edgesIndices()) {
      append(buffers.stroke_indices.get(), static_cast<uint16_t>(stroke_base + index));
    }
  }
  // A part counts as opaque only when its colour's alpha byte is 255.
  return {fill && AlphaOfARGB(style->fillColors().front()) == 255,
          stroke && AlphaOfARGB(style->strokes().front().color_) == 255};
}

// Counts start at 0 because AddArea appends at element_count. Both buffers stay mapped until
// finish unmaps them.
void MakeBufferPair(size_t vertices, size_t indices, const char* vertex_name,
                    const char* index_name, base::reffed_ptr<AreaVertexBuffer>* vertex_buffer,
                    base::reffed_ptr<AreaIndexBuffer>* index_buffer) {
  *vertex_buffer = base::MakeReffed<AreaVertexBuffer>(vertices, GL_STATIC_DRAW, vertex_name,
                                                      kAreaAttributes, 2);
  *index_buffer = base::MakeReffed<AreaIndexBuffer>(indices, GL_STATIC_DRAW, index_name);
  (*vertex_buffer)->set_element_count(0);
  (*index_buffer)->set_element_count(0);
  (*vertex_buffer)->BindAndMapBufferUnsafe();
  (*index_buffer)->BindAndMapBufferUnsafe();
}

}  // namespace

GLAreaGroup::GLAreaGroup(const KRVTileCoords& coords, const std::vector<AreaRef>& areas,
                         const ZOrdering& ordering, const KRVStyleTable* style_table,
                         std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass,
                         std::shared_ptr<KRVModelStyle> style)
    : GLStatefulEntityListGroup(std::move(resources), pass) {
  Initialize(coords, areas, ordering, style_table, style);
}

GLAreaGroup::GLAreaGroup(const KRVTileCoords& coords, AreaRange areas, const ZOrdering& ordering,
                         const KRVStyleTable* style_table,
                         std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass,
                         std::shared_ptr<KRVModelStyle> style)
    : GLStatefulEntityListGroup(std::move(resources), pass) {
  Initialize(coords, std::vector<AreaRef>(areas.first, areas.second), ordering, style_table,
             style);
}

void GLAreaGroup::Initialize(const KRVTileCoords& coords, std::vector<AreaRef> areas,
                             const ZOrdering& ordering, const KRVStyleTable* style_table,
                             const std::shared_ptr<KRVModelStyle>& style) {
  const int32_t zoom = coords.zoom();
  struct Candidate {
    AreaRef area;
    std::shared_ptr<KRVModelStyle> style;
    AreaCounts counts;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(areas.size());
  for (AreaRef& area : areas) {
    // Null references are skipped and not counted as dropped.
    if (!area) continue;
    std::shared_ptr<KRVModelStyle> area_style = style;
    // An explicit style wins over the table. With neither, the area has a null style: it counts
    // zero and adds nothing, but its false opacity still marks its subset non-opaque.
    if (!area_style && style_table != nullptr) {
      area_style = style_table->styleForStylingID(area->stylingID(), zoom);
    }
    const AreaCounts counts = CountArea(*area, area_style.get());
    // An area too big for one subset by itself cannot be split, so it is dropped and counted, as
    // are areas with indices out of range.
    if (!counts.FitsOneSubset() || !IndicesAreSound(*area, area_style.get())) {
      ++dropped_area_count_;
      continue;
    }
    candidates.push_back({std::move(area), std::move(area_style), counts});
  }
  // The first callback says whether candidate i can join the subset being built with all four
  // counts still within the limit; the second moves the candidate in and adds its counts.
  const std::vector<AreaSubset> subsets = CutIntoBatches<AreaSubset>(
      candidates.size(),
      [&](const AreaSubset& subset, size_t i) {
        return (subset.counts + candidates[i].counts).FitsOneSubset();
      },
      [&](AreaSubset& subset, size_t i) {
        subset.counts = subset.counts + candidates[i].counts;
        subset.areas.emplace_back(std::move(candidates[i].area), std::move(candidates[i].style));
      });

  for (const AreaSubset& subset : subsets) {
    SubsetBuffers buffers;
    if (subset.counts.fill_indices > 0) {
      MakeBufferPair(subset.counts.fill_vertices, subset.counts.fill_indices, "Area Fill VBO",
                     "Area Fill IBO", &buffers.fill_vertices, &buffers.fill_indices);
    }
    if (subset.counts.stroke_indices > 0) {
      MakeBufferPair(subset.counts.stroke_vertices, subset.counts.stroke_indices,
                     "Area Stroke VBO", "Area Stroke IBO", &buffers.stroke_vertices,
                     &buffers.stroke_indices);
    }
    // Opacity is an AND over the subset's areas: one translucent fill, or one area that added no
    // fill, makes the whole fill entity non-opaque, and so blended.
    bool fill_opaque = true;
    bool stroke_opaque = true;
    for (const auto& [area, area_style] : subset.areas) {
      const auto [fill, stroke] = AddArea(coords, *area, area_style.get(), buffers);
      fill_opaque = fill_opaque && fill;
      stroke_opaque = stroke_opaque && stroke;
    }
    auto finish = [&](const base::reffed_ptr<AreaVertexBuffer>& vertices,
                      const base::reffed_ptr<AreaIndexBuffer>& indices, uint32_t sublayer,
                      bool opaque, renderer::VertexArrayObject::PrimitiveMode mode) {
      if (indices == nullptr) return;
      // The buffers are unmapped before drawing, and then their contents are released.
      vertices->BindAndUnmapBuffer();
      indices->BindAndUnmapBuffer();
      vertices->ReleaseContents();
      indices->ReleaseContents();
      // When buffers exist but nothing was appended, for example because mapping failed, no entity
      // is made.
      if (indices->element_count() == 0) return;
      ZOrdering entity_ordering = ordering;
      // The fill goes to sublayer 0 and the outline to sublayer 1 of the same ordering.
      entity_ordering.sublayer = sublayer;
      auto entity = base::MakeReffed<GLAreaGroupEntity>(entity_ordering, opaque);
      entity->SetVertexData(
          base::MakeReffed<renderer::VertexArrayObject>(
              base::reffed_ptr<renderer::VBOWithAttributes>(vertices), indices, mode),
          pass_);
      entities_.push_back(std::move(entity));
    };
    finish(buffers.fill_vertices, buffers.fill_indices, 0, fill_opaque, GL_TRIANGLES);
    finish(buffers.stroke_vertices, buffers.stroke_indices, 1, stroke_opaque, GL_LINES);
  }
}

void GLAreaGroup::ReportDroppedAreas(const KRVTileCoords& coords, size_t count) {
  // A count of zero logs nothing.
  if (count == 0) return;
  KRVCLog("Dropped %zu areas of tile %s: indices outside their points or too many vertices",
          count, coords.stringValue().c_str());
}

void GLAreaGroup::AddEntitiesToRenderer(renderer::EntityRenderer* renderer,
                                        renderer::Behavior* behavior, bool animate) {
  // States are attached once, on the first add. Opaque entities get only the shader; the rest also
  // get the basic blend.
  if (!states_applied_) {
    const auto& resources = tile_resources();
    if (resources && resources->sharedResources() && resources->resources()) {
      const auto blend = resources->sharedResources()->basicBlend();
      const auto shader = resources->resources()->basicShader();
      for (auto& entity : entities_) {
        if (!entity->opaque()) entity->SetState(blend, pass_);
        entity->SetState(shader, pass_);
      }
    }
    states_applied_ = true;
  }
  GLStatefulEntityListGroup::AddEntitiesToRenderer(renderer, behavior, animate);
}

// Fading in or out sets the fade shader and the blend on every entity. Returning to kFadeNone
// restores the basic shader and removes the blend only from opaque entities, because translucent
// ones keep needing it.
void GLAreaGroup::SetFadeState(FadeState state) {
  const auto& resources = tile_resources();
  if (!resources || !resources->sharedResources() || !resources->resources()) return;
  const auto blend = resources->sharedResources()->basicBlend();
  base::reffed_ptr<renderer::EntityState> shader;
  switch (state) {
    case kFadeNone:
      shader = resources->resources()->basicShader();
      break;
    case kFadeIn:
      shader = resources->resources()->basicFadeInShader();
      break;
    case kFadeOut:
      shader = resources->resources()->basicFadeOutShader();
      break;
  }
  // Without a shader, every entity is left as it was.
  if (!shader) return;
  for (auto& entity : entities_) {
    entity->SetState(shader, pass_);
    if (state != kFadeNone) {
      entity->SetState(blend, pass_);
    } else if (entity->opaque()) {
      entity->ClearState(renderer::kEntityStateBlend, pass_);
    }
  }
}

}  // namespace vector
}  // namespace krvcore

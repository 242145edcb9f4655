/*
 * Packs building features into GL buffers and entities for the two building render passes. Counts
 * sums up what each feature needs, so a subset can check the 16-bit limits before accepting a
 * feature. DoneAddingBuildings creates buffers sized to the totals and has the subclass fill them.
 * It then builds a fill entity for the depth and colour passes and, when there are edges, a line
 * entity. Footprints are written through a Cursor that clamps every write to capacity: a roof at
 * the top height, a four-vertex quad per edge, and indexed outlines. Flat-shaded meshes unroll
 * into lit, unindexed triangles. Visibility and shader choice can change later without rebuilding
 * the buffers.
 */
#include "vector/gl_building_group_subset.h"

#include <algorithm>
#include <cstring>

#include "platform/gl/gles.h"
#include "renderer/vector_map_passes.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "vector/building_colors.h"
#include "vector/tile_vertex_util.h"
#include "vector/vector_map_resources.h"

namespace krvcore {
namespace vector {

namespace {

namespace passes = renderer::KRVVectorMap;

// This bounds the summed roof and wall indices of one footprint subset.
constexpr uint64_t kMax16BitIndices = 65535;
// 16-bit indices address vertices 0 to 65535, so a buffer may hold up to 65536 vertices.
constexpr uint64_t kMax16BitVertices = 65536;

// Position as three floats plus an 8-bit colour, matching BuildingVertex. The 2 passed at buffer
// creation is this array's length.
const renderer::VertexAttribute kBuildingAttributes[] = {
    renderer::VBOWithAttributes::FloatPosition3D, renderer::VBOWithAttributes::Color8ARGB};

// Converts an ARGB word into the vertex's colour bytes in the order the attribute expects.
void SetColor(uint32_t argb, BuildingVertex* vertex) { RGBABytesFromARGB(argb, vertex->color); }

// A buffer mapped for writing and cleared, so that whatever stays unwritten draws nothing; null
// for a buffer without room, which needs no map, and for a failed map.
template <typename Element, typename Buffer>
Element* Map(const base::reffed_ptr<Buffer>& buffer, bool* failed) {
  // In these cases failed is left untouched.
  if (buffer == nullptr || buffer->capacity() == 0) return nullptr;
  auto* mapped = static_cast<Element*>(buffer->BindAndMapBufferUnsafe());
  if (mapped == nullptr) {
    *failed = true;
    return nullptr;
  }
  // Zeroing means any space a skipped building leaves holds zero indices, which form degenerate
  // triangles.
  std::memset(static_cast<void*>(mapped), 0, buffer->capacity() * buffer->element_size());
  return mapped;
}

// The whole capacity is drawn.
template <typename Buffer>
void FinishBuffer(const base::reffed_ptr<Buffer>& buffer) {
  // Unmapped buffers are skipped and keep their element count.
  if (buffer == nullptr || buffer->mapped_pointer() == nullptr) return;
  // The count is the full capacity, not the number written, so the zeroed tail is drawn too, as
  // degenerate primitives.
  buffer->set_element_count(buffer->capacity());
  buffer->BindAndUnmapBuffer();
}

template <typename Buffer>
void Unmap(const base::reffed_ptr<Buffer>& buffer) {
  // Releases a mapped buffer without setting its element count; used when writing is abandoned.
  if (buffer != nullptr && buffer->mapped_pointer() != nullptr) buffer->BindAndUnmapBuffer();
}

}  // namespace

// is_mesh is taken from the left operand only.
Counts Counts::operator+(const Counts& other) const {
  return {is_mesh,
          vertices + other.vertices,
          roof_indices + other.roof_indices,
          wall_indices + other.wall_indices,
          outline_vertices + other.outline_vertices,
          outline_indices + other.outline_indices};
}

// Example: 40000 roof and 30000 wall indices sum to 70000, over 65535, so the subset cannot take
// them. The outline index bound, below 65536, is the same limit.
bool Counts::FitsIn16Bits() const {
  return roof_indices + wall_indices <= kMax16BitIndices && outline_indices < kMax16BitVertices &&
         vertices <= kMax16BitVertices && outline_vertices <= kMax16BitVertices;
}

// A footprint is judged by its roof points, since its walls are built from them; a mesh is judged
// by its fill vertices.
bool Counts::HasGeometry() const { return is_mesh ? vertices != 0 : outline_vertices != 0; }

// Example: a footprint with 5 points, 9 roof indices and 5 edges (10 edge indices) gives 5 + 20 =
// 25 vertices, 9 roof indices, 30 wall indices, 5 outline vertices and 10 outline indices.
Counts GetCountsForBuilding(const KRVFeature& feature) {
  Counts counts;
  if (const auto* building = dynamic_cast<const KRVBuilding*>(&feature)) {
    const auto& roof = building->indexedTriangleList();
    const uint64_t edges = building->edgesIndices().size() / 2;
    counts.vertices = roof.vertices().size() + 4 * edges;
    counts.roof_indices = roof.indices().size();
    counts.wall_indices = 6 * edges;
    counts.outline_vertices = roof.vertices().size();
    counts.outline_indices = building->edgesIndices().size();
    return counts;
  }
  // Anything that is not a footprint counts as a mesh; a feature that is neither keeps zero
  // counts.
  counts.is_mesh = true;
  if (const auto* mesh = dynamic_cast<const KRVStripifiedMesh*>(&feature)) {
    const uint64_t triangles = mesh->numberOfTriangles();
    // Outlines are unindexed: two vertices per edge.
    counts.outline_vertices = 2 * mesh->numberOfEdges();
    // Smooth meshes keep their shared vertices and need three indices per triangle. Flat meshes
    // need three vertices per triangle and no indices.
    if (mesh->isSmoothShaded()) {
      counts.vertices = mesh->vertices().size();
      counts.wall_indices = 3 * triangles;
    } else {
      counts.vertices = 3 * triangles;
    }
  }
  return counts;
}

// Every roof, edge and strip index must lie in [0, point count). A null strip fails the check, and
// features of other kinds pass.
bool BuildingIndicesAreSound(const KRVFeature& feature) {
  auto within = [](const auto& indices, size_t points) {
    return std::all_of(indices.begin(), indices.end(), [points](auto index) {
      return index >= 0 && static_cast<size_t>(index) < points;
    });
  };
  if (const auto* building = dynamic_cast<const KRVBuilding*>(&feature)) {
    const size_t points = building->indexedTriangleList().vertices().size();
    return within(building->indexedTriangleList().indices(), points) &&
           within(building->edgesIndices(), points);
  }
  if (const auto* mesh = dynamic_cast<const KRVStripifiedMesh*>(&feature)) {
    const size_t points = mesh->vertices().size();
    for (const auto& strip : mesh->strips()) {
      if (!strip) return false;
      const int32_t* first = strip->buffer();
      // The strip is copied into a vector so the same range check applies.
      if (!within(std::vector<int32_t>(first, first + strip->count()), points)) return false;
    }
    return within(mesh->edgeIndices(), points);
  }
  return true;
}

GLBuildingGroupSubset::GLBuildingGroupSubset(const KRVTileCoords& coords,
                                             std::shared_ptr<KRVGLTileResources> resources,
                                             const KRVStyleTable* style_table, bool indoor,
                                             bool is_mesh)
    : coords_(coords),
      resources_(std::move(resources)),
      style_table_(style_table),
      bounds_(coords.bound2D()),
      indoor_(indoor),
      tile_parity_(2 * (coords.x() & 1) + (coords.y() & 1)) {
  // The tile's width in world units. A zero width becomes 1 so that Place never divides by zero.
  const auto width = static_cast<uint32_t>(bounds_.high().x) - static_cast<uint32_t>(bounds_.low().x);
  tile_width_ = width == 0 ? 1.0f : static_cast<float>(width);
  counts_.is_mesh = is_mesh;
}

std::vector<uint32_t> GLBuildingGroupSubset::FillColorsFor(const KRVFeature& feature) const {
  // With no style table, or no style for the feature at this zoom, the result is empty and the
  // writers skip the feature.
  if (style_table_ == nullptr) return {};
  const auto style = style_table_->styleForStylingID(feature.stylingID(), coords_.zoom());
  return style ? style->fillColors() : std::vector<uint32_t>{};
}

// x and y become tile units relative to the tile's low corner. z is divided by the same width, so
// heights share the horizontal scale.
BuildingVertex GLBuildingGroupSubset::Place(int32_t x, int32_t y, int32_t z, uint32_t argb) const {
  BuildingVertex vertex;
  vertex.x = TileUnitsFromWorld(x, bounds_.low().x, tile_width_);
  vertex.y = TileUnitsFromWorld(y, bounds_.low().y, tile_width_);
  vertex.z = static_cast<float>(z) / tile_width_;
  SetColor(argb, &vertex);
  return vertex;
}

base::reffed_ptr<renderer::PolygonState> GLBuildingGroupSubset::OffsetPolygonState() const {
  if (!resources_ || !resources_->sharedResources()) return {};
  const auto states = resources_->sharedResources()->offsetPolygonStates();
  // A parity beyond the shared states yields no polygon state.
  return static_cast<size_t>(tile_parity_) < states.size() ? states[tile_parity_] : nullptr;
}

// Picks from four shaders by fading and indoor; indoor subsets take the alpha-controlled ones.
// Without resources the result is null.
base::reffed_ptr<renderer::EntityState> GLBuildingGroupSubset::ShaderFor(bool fading) const {
  if (!resources_ || !resources_->resources()) return {};
  const auto& map = *resources_->resources();
  if (fading) {
    if (indoor_) return map.buildingsFadingAlphaShader();
    return map.buildingsFadingShader();
  }
  if (indoor_) return map.buildingsAlphaShader();
  return map.basic3DShader();
}

void GLBuildingGroupSubset::DoneAddingBuildings() {
  // Without vertices no buffers or entities are made; fill_entity() stays null, which callers
  // check.
  if (counts_.vertices == 0) return;
  fill_vertices_ = base::MakeReffed<VertexBuffer>(counts_.vertices, GL_STATIC_DRAW,
                                                  "Building Vertices", kBuildingAttributes, 2);
  if (counts_.outline_vertices != 0) {
    outline_vertices_ = base::MakeReffed<VertexBuffer>(
        counts_.outline_vertices, GL_STATIC_DRAW, "Building Stroke Vertices", kBuildingAttributes, 2);
  }
  // Index buffers must exist before GenerateVertexData, because it maps and fills them.
  InitIndexBuffers();
  GenerateVertexData();

  const auto polygon = GetPolygonStateForFill();
  const auto stencil = GetStencilStateForFill();
  const auto shader = ShaderFor(false);
  const auto shared = resources_ ? resources_->sharedResources() : nullptr;
  auto set = [](const base::reffed_ptr<renderer::Entity>& entity, const auto& state,
                renderer::PassID pass) {
    if (state) entity->SetState(state, pass);
  };

  // The same vertex data serves both passes. The depth pass writes depth with colour off and a
  // less test. The colour pass blends with a less-or-equal test, so only the frontmost surface
  // from the depth pass is coloured.
  const auto fill_data = GetVertexDataForFill();
  fill_entity_ = base::MakeReffed<renderer::Entity>();
  if (shared) {
    set(fill_entity_, shared->colorMaskOffState(), passes::kPassIDBuildingsDepth);
    set(fill_entity_, shared->lessDepthBufferState(), passes::kPassIDBuildingsDepth);
  }
  set(fill_entity_, polygon, passes::kPassIDBuildingsDepth);
  set(fill_entity_, shader, passes::kPassIDBuildingsDepth);
  fill_entity_->SetVertexData(fill_data, passes::kPassIDBuildingsDepth);
  if (shared) {
    set(fill_entity_, shared->basicBlend(), passes::kPassIDBuildingsColor);
    set(fill_entity_, shared->lEqualDepthBufferState(), passes::kPassIDBuildingsColor);
  }
  set(fill_entity_, polygon, passes::kPassIDBuildingsColor);
  set(fill_entity_, stencil, passes::kPassIDBuildingsColor);
  set(fill_entity_, shader, passes::kPassIDBuildingsColor);
  fill_entity_->SetVertexData(fill_data, passes::kPassIDBuildingsColor);

  // Lines are drawn only in the colour pass, with no depth-only pass of their own.
  if (!HasOutlineIndices() || counts_.outline_vertices == 0) return;
  outline_entity_ = base::MakeReffed<renderer::Entity>();
  if (shared) set(outline_entity_, shared->basicBlend(), passes::kPassIDBuildingsColor);
  set(outline_entity_, polygon, passes::kPassIDBuildingsColor);
  if (shared) {
    set(outline_entity_, shared->lEqualDepthBufferState(), passes::kPassIDBuildingsColor);
    set(outline_entity_, shared->basicLineState(), passes::kPassIDBuildingsColor);
  }
  set(outline_entity_, shader, passes::kPassIDBuildingsColor);
  outline_entity_->SetVertexData(GetVertexDataForStroke(), passes::kPassIDBuildingsColor);
}

void GLBuildingGroupSubset::SetVisible(bool visible) {
  // Unchanged visibility returns early and touches no entity.
  if (visible == visible_) return;
  visible_ = visible;
  if (fill_entity_) {
    fill_entity_->SetVisibility(passes::kPassIDBuildingsDepth, visible);
    fill_entity_->SetVisibility(passes::kPassIDBuildingsColor, visible);
  }
  if (outline_entity_) {
    // An outline shows only when the subset is visible and its strokes are on.
    outline_entity_->SetVisibility(passes::kPassIDBuildingsColor, visible_ && outlines_visible_);
  }
}

void GLBuildingGroupSubset::SetStrokesVisible(bool visible) {
  if (visible == outlines_visible_) return;
  outlines_visible_ = visible;
  if (outline_entity_) {
    outline_entity_->SetVisibility(passes::kPassIDBuildingsColor, visible_ && outlines_visible_);
  }
}

// The flag is recorded even when ShaderFor gives nothing; the entities then keep their current
// shader.
void GLBuildingGroupSubset::SetUseFadingShaders(bool use) {
  if (use == use_fading_shaders_) return;
  use_fading_shaders_ = use;
  const auto shader = ShaderFor(use);
  if (!shader) return;
  if (fill_entity_) {
    // The fill takes the new shader in both passes, so depth and colour agree on which fragments
    // fade.
    fill_entity_->SetState(shader, passes::kPassIDBuildingsDepth);
    fill_entity_->SetState(shader, passes::kPassIDBuildingsColor);
  }
  if (outline_entity_) outline_entity_->SetState(shader, passes::kPassIDBuildingsColor);
}

// Extruded footprints.

struct GLExtrudedBuildingGroupSubset::Cursor {
  // Write heads into the mapped buffers; the outline pointers are null when the subset has no
  // edges.
  BuildingVertex* fill = nullptr;
  uint16_t* indices = nullptr;
  BuildingVertex* outline = nullptr;
  uint16_t* outline_indices = nullptr;
  // The number of elements written so far into each region.
  size_t fill_count = 0;
  size_t roof_count = 0;
  size_t wall_count = 0;
  size_t outline_count = 0;
  size_t outline_index_count = 0;
  // Walls are written after every roof index.
  size_t wall_start = 0;
  // Buffer capacities; writes beyond them are dropped silently.
  size_t fill_capacity = 0;
  size_t index_capacity = 0;
  size_t outline_capacity = 0;
  size_t outline_index_capacity = 0;

  void Fill(const BuildingVertex& vertex) {
    if (fill_count < fill_capacity) fill[fill_count++] = vertex;
  }
  // Roof indices may not pass wall_start, so they never spill into the wall region.
  void Roof(size_t index) {
    if (roof_count < wall_start && roof_count < index_capacity) {
      indices[roof_count++] = static_cast<uint16_t>(index);
    }
  }
  void Wall(size_t index) {
    if (wall_start + wall_count < index_capacity) {
      indices[wall_start + wall_count++] = static_cast<uint16_t>(index);
    }
  }
  void Outline(const BuildingVertex& vertex) {
    if (outline != nullptr && outline_count < outline_capacity) outline[outline_count++] = vertex;
  }
  void OutlineIndex(size_t index) {
    if (outline_indices != nullptr && outline_index_count < outline_index_capacity) {
      outline_indices[outline_index_count++] = static_cast<uint16_t>(index);
    }
  }
};

GLExtrudedBuildingGroupSubset::GLExtrudedBuildingGroupSubset(
    const KRVTileCoords& coords, std::shared_ptr<KRVGLTileResources> resources,
    const KRVStyleTable* style_table, bool indoor, bool polygon_offset)
    : GLBuildingGroupSubset(coords, std::move(resources), style_table, indoor, false),
      polygon_offset_(polygon_offset) {}

// A feature that is not a footprint is ignored and adds nothing to the counts.
void GLExtrudedBuildingGroupSubset::AddBuilding(const std::shared_ptr<const KRVFeature>& feature,
                                                const Counts& counts) {
  auto building = std::dynamic_pointer_cast<const KRVBuilding>(feature);
  if (!building) return;
  buildings_.push_back(std::move(building));
  counts_ = counts_ + counts;
}

// The counts are checked here against the running totals; a mesh is never accepted.
bool GLExtrudedBuildingGroupSubset::CanAddBuildingWithCounts(const KRVFeature& feature,
                                                             const Counts& counts) const {
  return dynamic_cast<const KRVBuilding*>(&feature) != nullptr &&
         (counts_ + counts).FitsIn16Bits();
}

// One index buffer holds the roof indices followed by the wall indices.
void GLExtrudedBuildingGroupSubset::InitIndexBuffers() {
  fill_indices_ = base::MakeReffed<IndexBuffer>(counts_.roof_indices + counts_.wall_indices,
                                                GL_STATIC_DRAW, "Building Fill Indices");
  if (counts_.outline_indices != 0) {
    outline_indices_ = base::MakeReffed<IndexBuffer>(counts_.outline_indices, GL_STATIC_DRAW,
                                                     "Building Stroke Indices");
  }
}

void GLExtrudedBuildingGroupSubset::GenerateVertexData() {
  bool failed = false;
  Cursor cursor;
  cursor.fill = Map<BuildingVertex>(fill_vertices_, &failed);
  cursor.indices = Map<uint16_t>(fill_indices_, &failed);
  // Outline buffers are mapped only when there are edges.
  if (outline_indices_ != nullptr) {
    // Outline indices without outline vertices would name nothing.
    if (outline_vertices_ == nullptr) failed = true;
    cursor.outline = Map<BuildingVertex>(outline_vertices_, &failed);
    cursor.outline_indices = Map<uint16_t>(outline_indices_, &failed);
  }
  // If any map fails, or the fill did not map, every mapped buffer is released without an element
  // count, and the building data is not written.
  if (failed || cursor.fill == nullptr) {
    for (const auto& buffer : {fill_vertices_, outline_vertices_}) Unmap(buffer);
    for (const auto& buffer : {fill_indices_, outline_indices_}) Unmap(buffer);
    return;
  }
  // The walls start right after the total roof indices of all buildings in this subset.
  cursor.wall_start = counts_.roof_indices;
  cursor.fill_capacity = fill_vertices_->capacity();
  cursor.index_capacity = fill_indices_->capacity();
  cursor.outline_capacity = outline_vertices_ ? outline_vertices_->capacity() : 0;
  cursor.outline_index_capacity = outline_indices_ ? outline_indices_->capacity() : 0;
  // Buildings are written in the order they were added; each advances the shared cursor.
  for (const auto& building : buildings_) WriteBuilding(*building, &cursor);
  FinishBuffer(fill_vertices_);
  FinishBuffer(fill_indices_);
  FinishBuffer(outline_vertices_);
  FinishBuffer(outline_indices_);
}

void GLExtrudedBuildingGroupSubset::WriteBuilding(const KRVBuilding& building,
                                                  Cursor* cursor) const {
  const std::vector<uint32_t> fills = FillColorsFor(building);
  // A building without fill colours writes nothing. Later buildings move up into its space, and
  // the zeroed tail stays degenerate.
  if (fills.empty() || !BuildingIndicesAreSound(building)) return;
  const uint32_t wall = FixFillColorAlpha(fills[0]);
  // The roof takes the second fill colour when there is one. Otherwise it takes the wall colour
  // lit as an upward-facing face.
  const uint32_t roof =
      fills.size() > 1 ? FixFillColorAlpha(fills[1]) : GenerateFaceColorLighting(wall, kVectorUp);
  const uint32_t outline = GenerateStrokeColor(wall);

  const size_t fill_base = cursor->fill_count;
  const size_t outline_base = cursor->outline_count;
  const auto& points = building.indexedTriangleList().vertices();
  // Fill point i and outline point i sit at fill_base + i and outline_base + i, so the building's
  // local indices only need those bases added.
  for (const model::Point2D& p : points) {
    cursor->Fill(Place(p.x, p.y, building.maxZ(), roof));
    cursor->Outline(Place(p.x, p.y, building.maxZ(), outline));
  }
  // Roof indices are local to the building, so fill_base is added.
  for (int index : building.indexedTriangleList().indices()) cursor->Roof(fill_base + index);

  const auto& edges = building.edgesIndices();
  // Edges come in pairs, and a trailing odd index is ignored.
  for (size_t e = 0; e + 1 < edges.size(); e += 2) {
    const model::Point2D& a = points[edges[e]];
    const model::Point2D& b = points[edges[e + 1]];
    const BuildingVertex a_bottom = Place(a.x, a.y, building.minZ(), 0);
    const BuildingVertex b_bottom = Place(b.x, b.y, building.minZ(), 0);
    // The wall colour comes from the edge's two bottom points, so each wall face gets its own
    // shade.
    const uint32_t color =
        FaceColorForEdge({a_bottom.x, a_bottom.y, a_bottom.z}, {b_bottom.x, b_bottom.y, b_bottom.z},
                         wall);
    // Quad layout from v: 0 a-bottom, 1 a-top, 2 b-bottom, 3 b-top.
    const size_t v = cursor->fill_count;
    cursor->Fill(Place(a.x, a.y, building.minZ(), color));
    cursor->Fill(Place(a.x, a.y, building.maxZ(), color));
    cursor->Fill(Place(b.x, b.y, building.minZ(), color));
    cursor->Fill(Place(b.x, b.y, building.maxZ(), color));
    // The quad is split into triangles (0,1,3) and (0,3,2). Example: v = 25 writes 25, 26, 28, 25,
    // 28, 27.
    for (size_t offset : {0, 1, 3, 0, 3, 2}) cursor->Wall(v + offset);
  }
  // Edge indices are local, so outline_base is added to reach this building's outline points.
  for (uint16_t index : edges) cursor->OutlineIndex(outline_base + index);
}

base::reffed_ptr<renderer::VertexData> GLExtrudedBuildingGroupSubset::GetVertexDataForFill() {
  return base::MakeReffed<renderer::VertexArrayObject>(
      base::reffed_ptr<renderer::VBOWithAttributes>(fill_vertices_), fill_indices_, GL_TRIANGLES);
}

base::reffed_ptr<renderer::VertexData> GLExtrudedBuildingGroupSubset::GetVertexDataForStroke() {
  return base::MakeReffed<renderer::VertexArrayObject>(
      base::reffed_ptr<renderer::VBOWithAttributes>(outline_vertices_), outline_indices_,
      GL_LINES);
}

base::reffed_ptr<renderer::PolygonState> GLExtrudedBuildingGroupSubset::GetPolygonStateForFill()
    const {
  // A footprint uses either the offset polygon state or the building stencil (below), never both.
  return polygon_offset_ ? OffsetPolygonState() : nullptr;
}

base::reffed_ptr<renderer::StencilState> GLExtrudedBuildingGroupSubset::GetStencilStateForFill()
    const {
  if (polygon_offset_ || !resources_ || !resources_->sharedResources()) return {};
  return resources_->sharedResources()->buildingStencilState();
}

// Meshes.

GL3DBuildingGroupSubset::GL3DBuildingGroupSubset(const KRVTileCoords& coords,
                                                 std::shared_ptr<KRVGLTileResources> resources,
                                                 const KRVStyleTable* style_table, bool indoor,
                                                 bool smooth_shaded)
    : GLBuildingGroupSubset(coords, std::move(resources), style_table, indoor, true),
      smooth_shaded_(smooth_shaded) {}

void GL3DBuildingGroupSubset::AddBuilding(const std::shared_ptr<const KRVFeature>& feature,
                                          const Counts& counts) {
  auto mesh = std::dynamic_pointer_cast<const KRVStripifiedMesh>(feature);
  if (!mesh) return;
  meshes_.push_back(std::move(mesh));
  counts_ = counts_ + counts;
}

// Counts play no part here: a mesh joins whenever its shading matches the subset's.
bool GL3DBuildingGroupSubset::CanAddBuildingWithCounts(const KRVFeature& feature,
                                                       const Counts& /*counts*/) const {
  const auto* mesh = dynamic_cast<const KRVStripifiedMesh*>(&feature);
  return mesh != nullptr && mesh->isSmoothShaded() == smooth_shaded_;
}

// The fill is written whenever it maps, whether or not the meshes have edges for the outline
// buffer.
void GL3DBuildingGroupSubset::GenerateVertexData() {
  bool failed = false;
  BuildingVertex* fill = Map<BuildingVertex>(fill_vertices_, &failed);
  // If the fill does not map, the outline buffer is not mapped either.
  if (fill == nullptr) return;
  // The outline may be null; WriteMesh then writes only the fill.
  BuildingVertex* outline = Map<BuildingVertex>(outline_vertices_, &failed);
  size_t fill_count = 0;
  size_t outline_count = 0;
  for (const auto& mesh : meshes_) WriteMesh(*mesh, fill, &fill_count, outline, &outline_count);
  FinishBuffer(fill_vertices_);
  FinishBuffer(outline_vertices_);
}

void GL3DBuildingGroupSubset::WriteMesh(const KRVStripifiedMesh& mesh, BuildingVertex* fill,
                                        size_t* fill_count, BuildingVertex* outline,
                                        size_t* outline_count) const {
  const std::vector<uint32_t> fills = FillColorsFor(mesh);
  // Indices are checked again here, because the points are read without bounds checks below.
  if (fills.empty() || mesh.isSmoothShaded() || !BuildingIndicesAreSound(mesh)) return;
  const uint32_t color = FixFillColorAlpha(fills[0]);
  const auto& points = mesh.vertices();
  auto place = [&](int32_t index, uint32_t argb) {
    const model::Point3D& p = points[static_cast<size_t>(index)];
    return Place(p.x, p.y, p.z, argb);
  };
  const size_t fill_capacity = fill_vertices_->capacity();
  size_t normal_cursor = 0;
  for (const auto& strip : mesh.strips()) {
    const int32_t* indices = strip->buffer();
    const size_t n = strip->count();
    // Strip to triangles: a strip of n indices gives n − 2 triangles.
    for (size_t k = 0; k + 2 < n; ++k) {
      const bool odd = (k & 1) != 0;
      // Odd triangles swap their first and third corners to keep one winding. Example: strip a, b,
      // c, d gives (a, b, c), then (d, c, b).
      const int32_t order[3] = {indices[odd ? k + 2 : k], indices[k + 1],
                                indices[odd ? k : k + 2]};
      BuildingVertex corners[3] = {place(order[0], 0), place(order[1], 0), place(order[2], 0)};
      math::Vector3f normal;
      bool have_normal = false;
      // One normal index per triangle; one outside the normals gives no normal.
      if (!mesh.normals().empty() && normal_cursor < mesh.normalIndices().size()) {
        const int32_t pick = mesh.normalIndices()[normal_cursor];
        if (pick >= 0 && static_cast<size_t>(pick) < mesh.normals().size()) {
          normal = mesh.normals()[static_cast<size_t>(pick)].GetVector();
          have_normal = true;
        }
      }
      // The cursor advances for every triangle whenever normals exist, even when the pick is
      // invalid, so later normals stay aligned.
      if (!mesh.normals().empty()) ++normal_cursor;
      if (!have_normal) {
        // A normal index that names no normal falls back on the triangle's own face.
        const math::Vector3f first{corners[0].x, corners[0].y, corners[0].z};
        const math::Vector3f second{corners[1].x, corners[1].y, corners[1].z};
        const math::Vector3f third{corners[2].x, corners[2].y, corners[2].z};
        // A zero-length normal, from a degenerate triangle, is left unnormalised.
        normal = (third - second).Cross(first - second);
        if (normal.Length() != 0) normal = normal.Normalized();
      }
      const uint32_t lit = GenerateFaceColorLighting(color, normal);
      for (BuildingVertex& corner : corners) {
        SetColor(lit, &corner);
        // Corners beyond the counted capacity are dropped.
        if (*fill_count < fill_capacity) fill[(*fill_count)++] = corner;
      }
    }
  }
  if (outline == nullptr) return;
  const uint32_t stroke = GenerateStrokeColor(color);
  const size_t outline_capacity = outline_vertices_->capacity();
  const auto& edges = mesh.edgeIndices();
  for (size_t e = 0; e + 1 < edges.size(); e += 2) {
    // Each edge adds its two end points as one line segment, matching the two vertices per edge in
    // the counts.
    for (size_t end : {e, e + 1}) {
      if (*outline_count < outline_capacity) outline[(*outline_count)++] = place(edges[end], stroke);
    }
  }
}

base::reffed_ptr<renderer::VertexData> GL3DBuildingGroupSubset::GetVertexDataForFill() {
  // No index buffer: the vertices are drawn as a plain triangle list.
  return base::MakeReffed<renderer::VertexArrayObject>(
      base::reffed_ptr<renderer::VBOWithAttributes>(fill_vertices_), GL_TRIANGLES);
}

base::reffed_ptr<renderer::VertexData> GL3DBuildingGroupSubset::GetVertexDataForStroke() {
  // Each pair of outline vertices draws one line.
  return base::MakeReffed<renderer::VertexArrayObject>(
      base::reffed_ptr<renderer::VBOWithAttributes>(outline_vertices_), GL_LINES);
}

}  // namespace vector
}  // namespace krvcore

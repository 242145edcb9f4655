#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "model/rectangle_2d.h"
#include "renderer/entity.h"
#include "renderer/fixed_function_states.h"
#include "renderer/vertex_buffer.h"
#include "renderer/vertex_buffer_array.h"
#include "tiles/building.h"
#include "tiles/feature.h"
#include "tiles/stripified_mesh.h"
#include "tiles/tile_coords.h"

class KRVGLTileResources;
class KRVStyleTable;

namespace krvcore {
namespace vector {

// The vertex of every building buffer: a position in tile units (heights too) and an R, G, B, A
// colour.
struct BuildingVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  uint8_t color[4] = {0, 0, 0, 0};
};
static_assert(sizeof(BuildingVertex) == 16);

// The buffer sizes one feature or one subset needs.
struct Counts {
  bool is_mesh = false;
  uint64_t vertices = 0;
  uint64_t roof_indices = 0;
  uint64_t wall_indices = 0;
  uint64_t outline_vertices = 0;
  uint64_t outline_indices = 0;

  // Adds the five counts; keeps this one's mesh flag.
  Counts operator+(const Counts& other) const;
  // The indices stay within 16 bits, and so do the vertices they name.
  bool FitsIn16Bits() const;
  bool HasGeometry() const;
};

// An extruded building: its roof and four vertices per wall; a flat-shaded mesh: three vertices
// per triangle; a smooth-shaded one: its own vertices and three indices per triangle.
Counts GetCountsForBuilding(const KRVFeature& feature);

// Whether every index the feature carries names one of its points; a feature of the tile that
// fails this would make its subset read past its vertices.
bool BuildingIndicesAreSound(const KRVFeature& feature);

// The unit a building group draws with one set of buffers: extruded footprints within 16-bit
// indices, or 3-D meshes of one shading kind. It writes its features once, in tile units, with
// the two-light face colours, and owns a fill entity drawn in the buildings' depth pass and then
// their colour pass, and for footprints an outline entity drawing the roof edges.
class GLBuildingGroupSubset : public base::ReferenceCounted {
 public:
  using VertexBuffer = renderer::SafeVBOWithAttributes<BuildingVertex>;
  using IndexBuffer = renderer::VertexArrayObject::IndexBuffer;

  virtual void AddBuilding(const std::shared_ptr<const KRVFeature>& feature,
                           const Counts& counts) = 0;
  virtual bool CanAddBuildingWithCounts(const KRVFeature& feature, const Counts& counts) const = 0;
  virtual size_t NumBuildings() const = 0;

  // Builds the buffers, writes them and makes the entities; called once, when the subset is
  // complete. A subset without vertices gets neither buffers nor entities.
  void DoneAddingBuildings();

  void SetVisible(bool visible);
  void SetStrokesVisible(bool visible);
  void SetUseFadingShaders(bool use);

  const Counts& counts() const { return counts_; }
  const base::reffed_ptr<renderer::Entity>& fill_entity() const { return fill_entity_; }
  const base::reffed_ptr<renderer::Entity>& outline_entity() const { return outline_entity_; }
  const base::reffed_ptr<VertexBuffer>& fill_vertices() const { return fill_vertices_; }
  const base::reffed_ptr<VertexBuffer>& outline_vertices() const { return outline_vertices_; }
  bool visible() const { return visible_; }
  bool strokes_visible() const { return outlines_visible_; }
  bool use_fading_shaders() const { return use_fading_shaders_; }

 protected:
  GLBuildingGroupSubset(const KRVTileCoords& coords, std::shared_ptr<KRVGLTileResources> resources,
                        const KRVStyleTable* style_table, bool indoor,
                        bool is_mesh);
  ~GLBuildingGroupSubset() override = default;

  virtual void InitIndexBuffers() {}
  virtual void GenerateVertexData() = 0;
  virtual base::reffed_ptr<renderer::VertexData> GetVertexDataForFill() = 0;
  virtual base::reffed_ptr<renderer::VertexData> GetVertexDataForStroke() = 0;
  virtual base::reffed_ptr<renderer::PolygonState> GetPolygonStateForFill() const { return {}; }
  virtual base::reffed_ptr<renderer::StencilState> GetStencilStateForFill() const { return {}; }
  virtual bool HasOutlineIndices() const { return false; }

  base::reffed_ptr<renderer::PolygonState> OffsetPolygonState() const;
  // The fill colours of a feature's style at the tile zoom; empty without a style.
  std::vector<uint32_t> FillColorsFor(const KRVFeature& feature) const;
  // World x, y and a height in world units to tile units.
  BuildingVertex Place(int32_t x, int32_t y, int32_t z, uint32_t argb) const;

  KRVTileCoords coords_;
  std::shared_ptr<KRVGLTileResources> resources_;
  const KRVStyleTable* style_table_;
  model::Rectangle2D bounds_;
  float tile_width_ = 1;
  bool indoor_;
  Counts counts_;
  base::reffed_ptr<VertexBuffer> fill_vertices_;
  base::reffed_ptr<VertexBuffer> outline_vertices_;
  int32_t tile_parity_;

 private:
  base::reffed_ptr<renderer::EntityState> ShaderFor(bool fading) const;

  base::reffed_ptr<renderer::Entity> fill_entity_;
  base::reffed_ptr<renderer::Entity> outline_entity_;
  bool outlines_visible_ = true;
  bool visible_ = true;
  bool use_fading_shaders_ = false;
};

// Extruded footprints: roofs at their top height, a wall of two triangles on every outline
// edge, and the roof outline as lines.
class GLExtrudedBuildingGroupSubset : public GLBuildingGroupSubset {
 public:
  // With the polygon offset the fill is drawn with the tile's parity offset instead of the
  // building stencil.
  GLExtrudedBuildingGroupSubset(const KRVTileCoords& coords,
                                std::shared_ptr<KRVGLTileResources> resources,
                                const KRVStyleTable* style_table, bool indoor,
                                bool polygon_offset);

  void AddBuilding(const std::shared_ptr<const KRVFeature>& feature, const Counts& counts) override;
  bool CanAddBuildingWithCounts(const KRVFeature& feature, const Counts& counts) const override;
  size_t NumBuildings() const override { return buildings_.size(); }

  const base::reffed_ptr<IndexBuffer>& fill_indices() const { return fill_indices_; }
  const base::reffed_ptr<IndexBuffer>& outline_indices() const { return outline_indices_; }

 protected:
  ~GLExtrudedBuildingGroupSubset() override = default;
  void InitIndexBuffers() override;
  void GenerateVertexData() override;
  base::reffed_ptr<renderer::VertexData> GetVertexDataForFill() override;
  base::reffed_ptr<renderer::VertexData> GetVertexDataForStroke() override;
  base::reffed_ptr<renderer::PolygonState> GetPolygonStateForFill() const override;
  base::reffed_ptr<renderer::StencilState> GetStencilStateForFill() const override;
  bool HasOutlineIndices() const override { return outline_indices_ != nullptr; }

 private:
  struct Cursor;
  void WriteBuilding(const KRVBuilding& building, Cursor* cursor) const;

  std::vector<std::shared_ptr<const KRVBuilding>> buildings_;
  bool polygon_offset_;
  base::reffed_ptr<IndexBuffer> fill_indices_;
  base::reffed_ptr<IndexBuffer> outline_indices_;
};

// 3-D meshes of one shading kind, drawn without indices. Flat-shaded triangles get the lit
// colour of their face; smooth-shaded meshes are not drawn (their vertices stay zero). Meshes
// draw no outlines.
class GL3DBuildingGroupSubset : public GLBuildingGroupSubset {
 public:
  GL3DBuildingGroupSubset(const KRVTileCoords& coords,
                          std::shared_ptr<KRVGLTileResources> resources,
                          const KRVStyleTable* style_table, bool indoor,
                          bool smooth_shaded);

  void AddBuilding(const std::shared_ptr<const KRVFeature>& feature, const Counts& counts) override;
  bool CanAddBuildingWithCounts(const KRVFeature& feature, const Counts& counts) const override;
  size_t NumBuildings() const override { return meshes_.size(); }
  bool smooth_shaded() const { return smooth_shaded_; }

 protected:
  ~GL3DBuildingGroupSubset() override = default;
  void GenerateVertexData() override;
  base::reffed_ptr<renderer::VertexData> GetVertexDataForFill() override;
  base::reffed_ptr<renderer::VertexData> GetVertexDataForStroke() override;
  base::reffed_ptr<renderer::PolygonState> GetPolygonStateForFill() const override {
    return OffsetPolygonState();
  }

 private:
  void WriteMesh(const KRVStripifiedMesh& mesh, BuildingVertex* fill, size_t* fill_count,
                 BuildingVertex* outline, size_t* outline_count) const;

  bool smooth_shaded_;
  std::vector<std::shared_ptr<const KRVStripifiedMesh>> meshes_;
};

}  // namespace vector
}  // namespace krvcore

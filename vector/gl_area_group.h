#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/entity_state.h"
#include "renderer/render_pass.h"
#include "tiles/area.h"
#include "tiles/tile_coords.h"
#include "vector/gl_entity_list_group.h"
#include "vector/vector_map_entity.h"
#include "vector/z_ordering.h"

class KRVGLTileResources;
class KRVModelStyle;
class KRVStyleTable;

namespace krvcore {
namespace vector {

// The area vertex: a position in tile units and an R, G, B, A colour.
struct Vertex {
  float x = 0;
  float y = 0;
  uint8_t color[4] = {0, 0, 0, 0};
};
static_assert(sizeof(Vertex) == 12);

// The fill or outline entity of one set of an area group's buffers.
class GLAreaGroupEntity : public KRVVectorMapEntity {
 public:
  GLAreaGroupEntity(const ZOrdering& ordering, bool opaque)
      : KRVVectorMapEntity(ordering), opaque_(opaque) {}
  // Every vertex colour of its buffer has alpha 255.
  bool opaque() const { return opaque_; }

 protected:
  ~GLAreaGroupEntity() override = default;

 private:
  const bool opaque_;
};

// The areas of one (plane, grade) bin of a tile: every area filled with its style's first fill
// colour and, where the style asks only for thin solid outlines, outlined with one-pixel GL
// lines drawn after the fills. Areas share as few 16-bit-indexed buffers as the index range
// allows; a new set of buffers starts before the area that would take any of its four counts
// past 65,535, never inside an area.
//
// Areas come from the tile: an area whose indices name points it does not have, or which alone
// needs more than one set of buffers can index, is left out (and counted, so that its tile can
// report it).
class GLAreaGroup : public GLStatefulEntityListGroup<GLAreaGroupEntity> {
 public:
  using AreaRef = std::shared_ptr<const KRVArea>;
  using AreaRange = std::pair<std::vector<AreaRef>::const_iterator,
                              std::vector<AreaRef>::const_iterator>;
  static constexpr size_t kMaxSubsetCount = 0xFFFF;

  // The style table may be null when a style is given; a given style is used for every area.
  // A group made directly leaves reporting its left-out areas to its maker (ReportDroppedAreas).
  GLAreaGroup(const KRVTileCoords& coords, const std::vector<AreaRef>& areas,
              const ZOrdering& ordering, const KRVStyleTable* style_table,
              std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass,
              std::shared_ptr<KRVModelStyle> style);
  GLAreaGroup(const KRVTileCoords& coords, AreaRange areas, const ZOrdering& ordering,
              const KRVStyleTable* style_table, std::shared_ptr<KRVGLTileResources> resources,
              renderer::PassID pass, std::shared_ptr<KRVModelStyle> style);

  // One group per (plane, grade) bin of the areas in [first, last), in ascending bin order. Left
  // out areas are reported once for the whole range.
  template <typename Iterator>
  static void CreateGroups(Iterator first, Iterator last, const KRVTileCoords& coords,
                           const KRVStyleTable& style_table,
                           const std::shared_ptr<KRVGLTileResources>& resources,
                           renderer::PassID pass, const std::shared_ptr<KRVModelStyle>& style,
                           std::vector<base::reffed_ptr<GLFeatureGroup>>* out);

  void AddEntitiesToRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
                             bool animate) override;
  void SetFadeState(FadeState state) override;

  // entities(): the fill and outline entity of each set of buffers, set by set.
  size_t dropped_area_count() const { return dropped_area_count_; }

  // Reports the left-out areas of a tile's groups in one line; nothing when there are none.
  static void ReportDroppedAreas(const KRVTileCoords& coords, size_t count);

 protected:
  ~GLAreaGroup() override = default;

 private:
  void Initialize(const KRVTileCoords& coords, std::vector<AreaRef> areas,
                  const ZOrdering& ordering, const KRVStyleTable* style_table,
                  const std::shared_ptr<KRVModelStyle>& style);

  bool states_applied_ = false;
  size_t dropped_area_count_ = 0;
};

template <typename Iterator>
void GLAreaGroup::CreateGroups(Iterator first, Iterator last, const KRVTileCoords& coords,
                               const KRVStyleTable& style_table,
                               const std::shared_ptr<KRVGLTileResources>& resources,
                               renderer::PassID pass, const std::shared_ptr<KRVModelStyle>& style,
                               std::vector<base::reffed_ptr<GLFeatureGroup>>* out) {
  const auto map = util::ZGradeBinGenerator<KRVArea>()(first, last, style_table, coords);
  size_t dropped = 0;
  for (const auto& [key, range] : map.bins) {
    auto group = base::MakeReffed<GLAreaGroup>(
        coords, AreaRange(range.first, range.second),
        ZOrdering{coords.zoom(), key.plane, key.grade, 0, 0}, &style_table, resources, pass,
        style);
    dropped += group->dropped_area_count();
    out->push_back(std::move(group));
  }
  ReportDroppedAreas(coords, dropped);
}

}  // namespace vector
}  // namespace krvcore

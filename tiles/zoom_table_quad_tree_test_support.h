#pragma once

// Test support (included by tests only): the client parameters as the tile coordinate
// generators see them, with a zoom-table tree that a test sets and replaces.

#include <memory>

#include "tiles/tile_coordinate_generator.h"
#include "tiles/zoom_table_quad_tree.h"

namespace tiles_testing {

class TreeSource final : public KRVZoomTableQuadTreeSource {
 public:
  std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree() const override { return tree; }
  const void* clientParametersNotificationObject() const override { return this; }

  std::shared_ptr<KRVZoomTableQuadTree> tree;
};

}  // namespace tiles_testing

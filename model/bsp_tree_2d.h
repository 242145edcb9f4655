#pragma once

#include "base/bsp_tree.h"
#include "model/region_2d.h"
#include "model/wrapped_rectangle_2d.h"

namespace krvcore::model {

// The BSP tree bound to the model's region classes: the form the labeller instantiates.
template <class Payload>
using BSPTree2D = utils::BSPTree<Payload, Region2D, WrappedRectangle2D>;

}  // namespace krvcore::model

#pragma once

#include "base/reffed_ptr.h"
#include "renderer/interleaved_vertex_data.h"

// The unit circle about the origin in the ground plane, as triangles (fill) and as line
// segments (outline); a model matrix scales it to a radius.
krvcore::base::reffed_ptr<krvcore::renderer::InterleavedVertexData> KRVCreateCircleFillData();
krvcore::base::reffed_ptr<krvcore::renderer::InterleavedVertexData> KRVCreateCircleOutlineData();
